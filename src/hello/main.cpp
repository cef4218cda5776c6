// hello: speaks the text file named by its first argument.
#include "hello/hello.h"

#include <unistd.h>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return hello_main(arguments, environ, stdout);
}
