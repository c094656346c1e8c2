#include "tools/run/RunCommand.h"

#include "Deployment.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // Asked by scripts and package checks before anything else: answered without the application object.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("corvinel-run %s\n", Deployment::ProgramVersion);
        return 0;
    }
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunCorvinel(QCoreApplication::arguments().mid(1), out, err);
}
