#include "tools/run/RunCommand.h"

#include "export/ExportFileList.h"
#include "platform/Dialogs.h"
#include "tools/run/RunSupport.h"

#include "Deployment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Messages a run would show in a box go to standard error; questions are answered No.
class ConsoleDialogs : public Dialogs
{
public:
    explicit ConsoleDialogs(QTextStream& err) : m_err(err) {}
    void show(const QString& text, Icon /*icon*/, const QString& /*title*/) override
    {
        m_err << "corvinel-run: " << text << Qt::endl;
    }
    bool confirm(const QString& /*text*/, const QString& /*title*/) override { return false; }

private:
    QTextStream& m_err;
};

const char* const kStatusText = "Exit status:\n"
                                "  0  everything done\n"
                                "  1  done, but some rows or shops failed or were refused\n"
                                "  2  bad usage or input (unknown option, brand, supplier, file ...)\n"
                                "  3  the catalogue server cannot be reached\n"
                                "  4  every request to the shop failed\n"
                                "  130, 143  stopped by SIGINT or SIGTERM (what was done is kept)\n";

const char* const kCommonOptions =
    "Common options:\n"
    "  --settings FILE         the settings file to read instead of the program's Tesmarin.ini;\n"
    "                          Sites.json is then taken from that file's folder\n"
    "  -q, --quiet             no progress on standard error\n"
    "  --progress-every S      seconds between progress lines when standard error is no terminal\n"
    "                          (default 5)\n";

// The common options given before the command (as in "corvinel-run --settings FILE tables"), taken
// off the front of 'arguments' with their values; they are handed to the command after its name.
QStringList takeLeadingCommonOptions(QStringList& arguments)
{
    QStringList taken;
    while (!arguments.isEmpty()) {
        const QString& first = arguments.first();
        const bool withValue =
            first == QLatin1String("--settings") || first == QLatin1String("--progress-every");
        if (withValue && arguments.size() > 1) {
            taken << arguments.takeFirst();
            taken << arguments.takeFirst();
        } else if (first.startsWith(QLatin1String("--settings=")) ||
                   first.startsWith(QLatin1String("--progress-every=")) || first == QLatin1String("-q") ||
                   first == QLatin1String("--quiet") || withValue) {
            // An option lacking its value is left to the command's parser to name.
            taken << arguments.takeFirst();
        } else {
            break;
        }
    }
    return taken;
}

// A job file: one argument per line; blank lines and lines beginning with # are skipped; a line
// with * or ? in its last part names the files it matches, in name order (none: the line itself).
QStringList readJobFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CommandFailure{
            ExitBadInput, QStringLiteral("cannot read the job file %1 (%2)").arg(path, file.errorString())};
    QStringList arguments;
    for (QString line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const QFileInfo pattern(line);
        if (pattern.fileName().contains(QLatin1Char('*')) || pattern.fileName().contains(QLatin1Char('?'))) {
            const QDir folder = pattern.dir();
            // The program's own reports beside earlier copies are no tables to price.
            const QStringList names = WorkbookCandidates(
                folder.entryList({pattern.fileName()}, QDir::Files | QDir::Readable, QDir::Name),
                folder.entryList(QDir::Files | QDir::Hidden));
            for (const QString& name : names)
                arguments << folder.filePath(name);
            if (!names.isEmpty())
                continue;
        }
        arguments << line;
    }
    return arguments;
}

} // namespace

QString MainHelp()
{
    return QStringLiteral("Usage: corvinel-run [COMMON OPTIONS] COMMAND [OPTIONS] ...\n"
                          "\n"
                          "Runs Corvinel's jobs without a window, with the program's settings:\n"
                          "  tables    write the parts tables of brands (CSV)\n"
                          "  prices    price workbooks through a supplier's web shop\n"
                          "  compare   ask several shops for the price of one part number\n"
                          "  history   the prices the shops gave for one part number over time\n"
                          "\n"
                          "corvinel-run COMMAND --help tells each command's options.\n"
                          "  --job FILE  the command line of a job file: one argument per line, # comments,\n"
                          "              file patterns with * or ? expanded (the scheduled jobs use it)\n"
                          "  --version   the program's version\n"
                          "  -h, --help  this text\n"
                          "\n"
                          "The catalogue server is the one built in, or CORVINEL_CATALOGUE=\n"
                          "mysql://USER:PASSWORD@HOST:PORT/DATABASE in the environment.\n\n") +
           QString::fromLatin1(kCommonOptions) +
           QStringLiteral("They may come before the command or after it.\n\n") +
           QString::fromLatin1(kStatusText);
}

QString TablesHelp()
{
    return QStringLiteral(
               "Usage: corvinel-run tables [--brands A,B | --all-brands] [--groups G1,G2] [--language CODE]\n"
               "                           [--folder DIR] [--separator SEP] [--max-rows N]\n"
               "\n"
               "Writes one CSV parts table per brand into the folder, exactly as the window's\n"
               "\"EXPORT TABLES\" does, and prints the path of each file written.\n"
               "\n"
               "  --brands A,B       brands by name (letter case ignored); default: the brands ticked\n"
               "                     in the window\n"
               "  --all-brands       every brand of the catalogue\n"
               "  --groups G1,G2     trade groups by name in the export language; default: those\n"
               "                     ticked in the window (none: every part); --group NAME takes one\n"
               "                     name holding a comma\n"
               "  --language CODE    export language, such as en; default: the window's\n"
               "  --folder DIR       where the tables go; default: FOLDER FOR TEMP FILES\n"
               "  --separator SEP    ';' ',' or 'tab'; default: the window's\n"
               "  --max-rows N       rows per file before a brand continues in NAME_2.csv (0: no split)\n"
               "\n") +
           QString::fromLatin1(kCommonOptions) + QStringLiteral("  -h, --help              this text\n\n") +
           QString::fromLatin1(kStatusText);
}

QString PricesHelp()
{
    return QStringLiteral(
               "Usage: corvinel-run prices [--supplier ROW|CAPTION] [--factor F] [--threads N] FILE...\n"
               "       corvinel-run prices --shops ROWS|CAPTIONS|ticked [--factor F] [--threads N] FILE...\n"
               "\n"
               "Prices every row of the workbooks (or CSV tables) through the supplier's web shop,\n"
               "as the window's \"EXPORT OF PRICES\" does, and saves each as NAME.changed.xlsx\n"
               "beside it; prints the path of each copy. The files themselves are not changed.\n"
               "Stopped by SIGINT or SIGTERM, a file keeps NAME.interrupted.xlsx with the prices\n"
               "so far.\n"
               "\n"
               "  --supplier ROW|CAPTION  the shop, by row number or caption; default: the window's\n"
               "  --shops ROWS|CAPTIONS|ticked\n"
               "                          instead of --supplier: every row at these shops (a comma-\n"
               "                          separated list, or the comparison's ticked suppliers) into\n"
               "                          NAME.shops.xlsx (sheets Matrix and Offers); --threads per shop\n"
               "  --factor F              factor for every price; default: the window's\n"
               "  --threads N             requests at once; default: the window's\n"
               "\n") +
           QString::fromLatin1(kCommonOptions) + QStringLiteral("  -h, --help              this text\n\n") +
           QString::fromLatin1(kStatusText);
}

QString CompareHelp()
{
    return QStringLiteral(
               "Usage: corvinel-run compare NUMBER [--brand NAME] [--shops all|ticked|ROWS] [--factor F]\n"
               "                            [--format table|csv|json]\n"
               "\n"
               "Asks the shops for the price of one part number, as the window's comparison does, and\n"
               "prints one row per shop as the grid shows it: price x factor, shop, brand, number,\n"
               "the part's name or the shop's error, and the outcome (priced, no offer, refused,\n"
               "failed). A shop that gave no price has an empty price (null in JSON).\n"
               "\n"
               "  --brand NAME       the brand of the number; needed when several brands hold it\n"
               "  --shops WHICH      all, ticked (the comparison list of the window; the default), or\n"
               "                     rows by number or caption: 92,93\n"
               "  --factor F         factor for every price; default: the window's\n"
               "  --format FORMAT    table (default), csv or json\n"
               "\n") +
           QString::fromLatin1(kCommonOptions) + QStringLiteral("  -h, --help              this text\n\n") +
           QString::fromLatin1(kStatusText);
}

int RunCorvinel(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    ConsoleDialogs console(err);
    Dialogs* const previous = SetUserDialogs(&console);
    struct Restore
    {
        Dialogs* previous;
        ~Restore() { SetUserDialogs(previous); }
    } restore{previous};

    QStringList expanded = arguments;
    QStringList common = takeLeadingCommonOptions(expanded);
    if (expanded.value(0) == QLatin1String("--job")) {
        if (expanded.size() != 2) {
            err << "corvinel-run: --job takes the job file alone" << Qt::endl;
            return ExitBadInput;
        }
        try {
            expanded = readJobFile(expanded[1]);
        } catch (const CommandFailure& failure) {
            err << "corvinel-run: " << failure.message << Qt::endl;
            return failure.status;
        }
        common += takeLeadingCommonOptions(expanded);
    }
    const QString command = expanded.value(0);
    if (command == QLatin1String("--version") || command == QLatin1String("-v")) {
        out << "corvinel-run " << Deployment::ProgramVersion << Qt::endl;
        return ExitDone;
    }
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        out << MainHelp();
        out.flush();
        return ExitDone;
    }
    RunContext context{out, err};
    try {
        const QStringList rest = common + expanded.mid(1);
        if (command == QLatin1String("tables"))
            return RunTables(context, rest);
        if (command == QLatin1String("prices"))
            return RunPrices(context, rest);
        if (command == QLatin1String("compare"))
            return RunCompare(context, rest);
        if (command == QLatin1String("history"))
            return RunHistory(context, rest);
        throw CommandFailure{
            ExitBadInput,
            (command.isEmpty() ? QStringLiteral("no command given")
                               : QStringLiteral("unknown command \"%1\"").arg(command)) +
                QStringLiteral("; the commands are tables, prices, compare and history (see --help)")};
    } catch (const CommandFailure& failure) {
        out.flush();
        err << "corvinel-run: " << failure.message << Qt::endl;
        return failure.status;
    }
}
