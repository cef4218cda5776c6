// Stands in for any program of the speech kit (sbtalker, say, remove) in tests: appends one
// line to the file KIT_LOG names, "name [argument] [argument] ... @ working directory", and
// does nothing else.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* log_path = std::getenv("KIT_LOG");
    if (!log_path) return 2;
    std::string name = argv[0];
    std::string line = name.substr(name.find_last_of("/\\") + 1);
    for (int i = 1; i < argc; ++i) line += std::string(" [") + argv[i] + "]";
    char cwd[4096];
    line += std::string(" @ ") + (::getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
    std::FILE* log = std::fopen(log_path, "a");
    if (!log) return 2;
    std::fputs(line.c_str(), log);
    return std::fclose(log) == 0 ? 0 : 2;
}
