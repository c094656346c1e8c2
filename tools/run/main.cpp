#include "tools/run/RunCommand.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunCorvinel(QCoreApplication::arguments().mid(1), out, err);
}
