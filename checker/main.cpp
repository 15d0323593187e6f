// vektrainer-check: grades submissions for the trainer against an exercise's cases.
#include <csignal>
#include <iostream>

#include "checker/check_main.h"

int main(int argc, char** argv)
{
    // A report written into a full file system or a closed pipe is a reported error, not the end.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    return CheckMain(argc, argv, std::cin, std::cout, std::cerr);
}
