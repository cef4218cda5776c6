// sbtalker: loads the speech driver. Here it makes sure speech can be made and marks the driver
// as loaded for say and remove. "/dBLASTER" names the device, the Sound Blaster; any other
// device is refused.
#include <cstdio>
#include <string>
#include <string_view>

#include "driver_mark.h"
#include "synthesis.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool device = option.size() > 2 && option[0] == '/' && (option[1] == 'd' || option[1] == 'D');
        std::string name(device ? option.substr(2) : option);
        for (char& c : name)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (!device || name != "BLASTER") {
            std::fprintf(stderr, "sbtalker: unknown option %s (only /dBLASTER is known)\n", argv[i]);
            return 1;
        }
    }
    std::string error;
    if (!speech::synthesizer_ready(error) || !speech::load_driver(error)) {
        std::fprintf(stderr, "sbtalker: %s\n", error.c_str());
        return 1;
    }
    std::puts("SBTALKER speech driver loaded");
    return 0;
}
