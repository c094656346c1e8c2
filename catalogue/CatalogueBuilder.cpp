/*
 * Builds the SQL scripts of the catalogue from the source database and writes them into one
 * folder. BuildCatalogueScripts drives a Builder through a fixed order: connect, the creation
 * script with the data version, then the language, supplier, trade group with data text, and parts
 * scripts. Every stage shares the connection's one query object, reading rows through it and
 * appending escaped tuples to batched INSERT statements that ScriptFile writes out line by line.
 * Each stage adds a progress line to the maintenance list. A failing stage stops the stages after
 * it, closes the connection and shows the failure, while scripts already written are kept.
 */
#include "catalogue/CatalogueBuilder.h"

#include "catalogue/CatalogueSchema.h"
#include "catalogue/DatabaseError.h"
#include "catalogue/MaintenanceList.h"
#include "catalogue/TecDocConnection.h"
#include "harvest/TextHelpers.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/TextFile.h"
#include "settings/SettingsStore.h"

#include <QSaveFile>

#include <limits>

namespace {

// Section of the settings file from which connect reads driver, database, login and password.
const QString kTecDocSection = QStringLiteral("ConToTD");

// A data script being written: created anew with the byte-order mark, one statement per line.
// It is written beside its name and renamed into place when closed, also when its stage fails,
// so it then keeps what was written; a crash midway leaves an earlier script of that name intact.
class ScriptFile
{
public:
    explicit ScriptFile(const QString& path) : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly))
            throw FileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, m_file.errorString()));
        write(QByteArrayLiteral("\xEF\xBB\xBF"));
    }
    // The result of commit is dropped here, so a failed save on this path goes unreported; only
    // close() throws for it.
    ~ScriptFile()
    {
        if (m_file.isOpen())
            m_file.commit();
    }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    // Lines end in CRLF, so one statement always fills exactly one line.
    void writeLine(const QString& line)
    {
        write(line.toUtf8());
        write(QByteArrayLiteral("\r\n"));
    }
    // A successful commit leaves the file closed, so the destructor then does nothing.
    void close()
    {
        if (!m_file.commit())
            throw FileError(
                QStringLiteral("Cannot save file \"%1\". %2").arg(m_file.fileName(), m_file.errorString()));
    }

private:
    // A short write counts as a failure and throws, naming the file and the device's error.
    void write(const QByteArray& bytes)
    {
        if (m_file.write(bytes) != bytes.size())
            throw FileError(
                QStringLiteral("Cannot write file \"%1\". %2").arg(m_file.fileName(), m_file.errorString()));
    }

    QSaveFile m_file;
};

// An INSERT statement being built: its prefix, then the tuples separated by single commas.
class InsertStatement
{
public:
    explicit InsertStatement(QLatin1String prefix) : m_prefix(prefix) {}
    int count() const { return m_count; }
    // The statement with the opening of a new tuple appended; the caller appends the rest of it.
    QString& addTuple()
    {
        // The first tuple starts the text with the prefix; later ones append ",(", giving for
        // example "... VALUES (1,'a'),(2,'b')" once the caller has added the rest of each tuple.
        if (m_count++ == 0) {
            m_text = m_prefix;
            m_text += QLatin1Char('(');
        } else {
            m_text += QLatin1String(",(");
        }
        // The returned reference stays valid only until the next writeTo, which clears the text.
        return m_text;
    }
    // Writes the statement when it holds a tuple, and starts the next one empty.
    void writeTo(ScriptFile& file)
    {
        // A query without rows writes no statement, so its file holds only the byte-order mark.
        if (m_count == 0)
            return;
        m_text += QLatin1Char(';');
        file.writeLine(m_text);
        m_text.clear();
        m_count = 0;
    }

private:
    // QLatin1String does not own its characters, so the prefix must outlive the statement; every
    // caller passes a literal.
    QLatin1String m_prefix;
    QString m_text;
    int m_count = 0;
};

// Numbers go into the scripts unquoted, so each must be an integer that an int(11) column holds;
// anything else would turn the statement into something else or into a rejected one.
const QString& checkedInteger(const QString& value, QLatin1String field)
{
    // A single leading minus is allowed; "+" is not, so "+5" is rejected.
    const qsizetype start = value.startsWith(QLatin1Char('-')) ? 1 : 0;
    // At least one digit must follow, so "" and "-" are rejected.
    bool digits = value.size() > start;
    // Only ASCII digits pass, which rejects " 5", "1.0" and "5x".
    for (qsizetype i = start; digits && i < value.size(); ++i)
        digits = value[i] >= QLatin1Char('0') && value[i] <= QLatin1Char('9');
    bool ok = false;
    // toLongLong fails on values past 64 bits, leaving ok false.
    const qlonglong n = digits ? value.toLongLong(&ok) : 0;
    // The 32-bit range check rejects "2147483648" and accepts "-2147483648".
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw ConvertError(
            QStringLiteral("'%1' is not a valid integer value for the field '%2'").arg(value, field));
    // The argument itself is returned, so the reference lives only as long as the caller's string;
    // each call site appends it within the same expression.
    return value;
}

// An article without a trade group link has no gaid; 0 keeps the NOT NULL column filled and the
// part findable by its number.
QString gaidOrZero(const QString& value, QLatin1String field)
{
    // Only an empty value becomes "0"; any other value must still pass the integer check.
    if (value.isEmpty())
        return QStringLiteral("0");
    return checkedInteger(value, field);
}

class Builder
{
public:
    Builder(TecDocConnection& tecdoc, const QString& folder, MaintenanceList& list)
        : m_tecdoc(tecdoc), m_folder(folder), m_list(list)
    {
    }

    void connect(const QString& settingsPath)
    {
        {
            // The settings store lives only inside this block, and Open runs after it is gone.
            // Missing keys read as empty strings.
            const SettingsStore settings(settingsPath);
            // Closing first lets a new set of parameters take effect on an open connection.
            m_tecdoc.Close();
            m_tecdoc.setDataSource(settings.ReadString(kTecDocSection, QStringLiteral("Driver"), QString()));
            m_tecdoc.setDatabaseName(
                settings.ReadString(kTecDocSection, QStringLiteral("Database"), QString()));
            m_tecdoc.setUserName(settings.ReadString(kTecDocSection, QStringLiteral("Login"), QString()));
            m_tecdoc.setPassword(settings.ReadString(kTecDocSection, QStringLiteral("Pass"), QString()));
        }
        m_tecdoc.Open();
        progress(QStringLiteral("Connect to TecDoc. OK !"));
    }

    void creationScript()
    {
        QStringList lines = CreationScriptHead();
        try {
            runQuery({QStringLiteral(
                "select PAR_NAME, PAR_VALUE from TOF_PARAMETERS where PAR_NAME = 'DB_DATA_VERSION'; ")});
            TecDocQuery& q = m_tecdoc.query();
            QString name;
            QString value;
            int rows = 0;
            // Reading at most two rows is enough to tell one version row from several.
            for (; !q.eof() && rows < 2; q.next(), ++rows) {
                name = q.fieldAsString(0);
                value = q.fieldAsString(1);
            }
            // No version, or two that contradict each other: the catalogue gets none.
            if (rows == 1)
                lines << QStringLiteral("INSERT INTO `PARAMETERS` (`name`, `value`) VALUES ('") + name +
                             QStringLiteral("','") + EscapeSqlString(value) + QStringLiteral("'); ");
            // The table part of the script is appended only when the version query succeeded.
            lines << CreationScriptTail();
            progress(QStringLiteral("Created database and tables. OK !"));
        } catch (...) {
            // On failure the query is closed and the lines gathered so far are still saved before
            // the exception goes on.
            m_tecdoc.query().close();
            save(lines);
            throw;
        }
        m_tecdoc.query().close();
        save(lines);
    }

    void languages()
    {
        // Languages with an empty or missing two-letter code are left out; ids come back as text
        // and go through the integer check.
        idAndTextStage(kLanguageScriptName,
                       QStringLiteral("select DISTINCT CAST(LNG_ID AS VARCHAR(*)) as lngid, (LNG_ISO2) as "
                                      "name from TOF_LANGUAGES where LNG_ISO2 IS NOT NULL and LNG_ISO2 <> '' "
                                      "ORDER BY lngid; "),
                       QLatin1String("lngid"),
                       QLatin1String("INSERT INTO `LANGUAGES` (`LNGID`, `NAME`) VALUES "),
                       QStringLiteral("Created table LANGUAGE. OK !"));
    }

    void suppliers()
    {
        idAndTextStage(
            kSupplierScriptName,
            QStringLiteral("select DISTINCT CAST(SUP_ID AS VARCHAR(*)) as supid, (SUP_BRAND) as name "
                           "from TOF_SUPPLIERS ORDER BY supid; "),
            QLatin1String("supid"), QLatin1String("INSERT INTO `SUPPLIERS` (`SUPID`, `BRAND`) VALUES "),
            QStringLiteral("Created table SUPPLIERS. OK !"));
    }

    void tradeGroups()
    {
        dataStage(QStringLiteral("Created tables TRADEGROUPS and DATATEXT. OK !"), [this] {
            // Both files stay open for the whole stage because every row adds one tuple to each.
            ScriptFile groupFile(path(kTradeGroupScriptName));
            ScriptFile textFile(path(kDataTextScriptName));
            runQuery({QStringLiteral("select DISTINCT "),
                      QStringLiteral("    CAST(GA_ID AS VARCHAR(*)) as gaid, "),
                      QStringLiteral("    CAST(DES_LNG_ID AS VARCHAR(*)) as lngid, "),
                      QStringLiteral("    (TEX_TEXT) as name"), QStringLiteral("FROM TOF_GENERIC_ARTICLES"),
                      QStringLiteral("    JOIN TOF_DESIGNATIONS ON (DES_ID = GA_DES_ID)"),
                      QStringLiteral("    JOIN TOF_DES_TEXTS ON (TEX_ID = DES_TEX_ID)"),
                      QStringLiteral("ORDER BY gaid, lngid")});
            TecDocQuery& q = m_tecdoc.query();
            // Column positions are looked up once, before the row loop.
            const int gaid = q.column(QStringLiteral("gaid"));
            const int lngid = q.column(QStringLiteral("lngid"));
            const int name = q.column(QStringLiteral("name"));
            InsertStatement groups(
                QLatin1String("INSERT INTO `TRADEGROUPS` (`GAID`, `LNGID`, `TEXTID`) VALUES "));
            InsertStatement texts(QLatin1String("INSERT INTO `DATATEXT` (`TEXTID`, `NAME`) VALUES "));
            // The text number runs on over every statement of both files.
            qint64 n = 0;
            for (; !q.eof(); q.next()) {
                // Both statements are flushed together whenever the group statement is full, so
                // the Nth statement of each file covers the same rows.
                if (groups.count() == kTuplesPerStatement) {
                    groups.writeTo(groupFile);
                    texts.writeTo(textFile);
                }
                // n starts at 0, so the first text id is 1 and each later row takes the next one,
                // even across flushed statements.
                const QString number = QString::number(++n);
                QString& group = groups.addTuple();
                group += checkedInteger(q.fieldAsString(gaid), QLatin1String("gaid"));
                group += QLatin1Char(',');
                group += checkedInteger(q.fieldAsString(lngid), QLatin1String("lngid"));
                group += QLatin1Char(',');
                group += number;
                group += QLatin1Char(')');
                QString& text = texts.addTuple();
                text += number;
                text += QLatin1String(",'");
                text += EscapeSqlString(q.fieldAsString(name));
                text += QLatin1String("')");
            }
            // Flushes the last, partly filled statements; empty ones write nothing.
            groups.writeTo(groupFile);
            texts.writeTo(textFile);
            // The query is closed before the files are committed.
            q.close();
            groupFile.close();
            textFile.close();
        });
    }

    void parts()
    {
        dataStage(QStringLiteral("Created table PARTS. OK !"), [this] {
            ScriptFile file(path(kPartScriptName));
            // Announced before the query, which runs over every article.
            progress(QStringLiteral("Wait, load table PARTS ..."));
            runQuery(
                {QStringLiteral("select DISTINCT "),
                 QStringLiteral("    CAST(ART_ID AS VARCHAR(*)) as artid,"),
                 QStringLiteral("    CAST(ART_SUP_ID AS VARCHAR(*)) as supid,"),
                 QStringLiteral("    CAST((SELECT MIN(LAG_GA_ID) FROM TOF_LINK_ART_GA WHERE LAG_ART_ID = "
                                "ART_ID) AS VARCHAR(*)) as gaid,"),
                 QStringLiteral("    (ART_ARTICLE_NR) as codeparts"), QStringLiteral("FROM TOF_ARTICLES"),
                 QStringLiteral("ORDER BY artid")});
            TecDocQuery& q = m_tecdoc.query();
            const int artid = q.column(QStringLiteral("artid"));
            const int supid = q.column(QStringLiteral("supid"));
            const int gaid = q.column(QStringLiteral("gaid"));
            const int codeparts = q.column(QStringLiteral("codeparts"));
            InsertStatement insert(QLatin1String(
                "INSERT INTO `PARTS` (`ARTID`, `SUPID`, `GAID`, `CODEPART`, `FREECODEPART`) VALUES "));
            for (; !q.eof(); q.next()) {
                if (insert.count() == kTuplesPerStatement)
                    insert.writeTo(file);
                // The article number is read once and written twice: escaped as it is, and escaped
                // after CleanCode.
                const QString code = q.fieldAsString(codeparts);
                QString& t = insert.addTuple();
                t += checkedInteger(q.fieldAsString(artid), QLatin1String("artid"));
                t += QLatin1Char(',');
                t += checkedInteger(q.fieldAsString(supid), QLatin1String("supid"));
                t += QLatin1Char(',');
                t += gaidOrZero(q.fieldAsString(gaid), QLatin1String("gaid"));
                t += QLatin1String(",'");
                t += EscapeSqlString(code);
                t += QLatin1String("','");
                t += EscapeSqlString(CleanCode(code));
                t += QLatin1String("')");
            }
            // Writes the remaining tuples after the loop ends.
            insert.writeTo(file);
            q.close();
            file.close();
        });
    }

private:
    // No separator is inserted, so the folder must already end with one.
    QString path(QLatin1String name) const { return m_folder + name; }

    void progress(const QString& line)
    {
        m_list.addLine(line);
        m_list.processEvents();
    }

    void runQuery(const QStringList& lines)
    {
        TecDocQuery& q = m_tecdoc.query();
        // Closing and clearing drop the previous stage's query before the new text is added line
        // by line.
        q.close();
        q.clearSql();
        for (const QString& line : lines)
            q.addSql(line);
        q.open();
        // The query is left on its first row, so every loop starts with an eof check.
        q.first();
    }

    void save(const QStringList& lines)
    {
        const QString target = path(kCreationScriptName);
        QString error;
        // The creation script goes through SaveTextFile with a UTF-8 byte-order mark rather than
        // through ScriptFile.
        if (!SaveTextFile(target, lines, TextFileEncoding::Utf8Bom, &error))
            throw FileError(error);
    }

    // A data stage adds its closing line when it ends, also when it fails; its files are closed
    // with what they hold by then.
    template <typename Body> void dataStage(const QString& closingLine, Body body)
    {
        try {
            // ScriptFile objects made inside body are destroyed during unwinding before the
            // handler runs, so their files are committed first.
            body();
        } catch (...) {
            // The shared query is closed before the closing line, so the next use starts from a
            // closed query.
            m_tecdoc.query().close();
            progress(closingLine);
            throw;
        }
        progress(closingLine);
    }

    // Languages and suppliers: a number and a text per row, every row in one statement.
    void idAndTextStage(QLatin1String fileName, const QString& sql, QLatin1String idAlias,
                        QLatin1String prefix, const QString& closingLine)
    {
        // Capturing by reference is fine here because the lambda runs before this function
        // returns.
        dataStage(closingLine, [&] {
            ScriptFile file(path(fileName));
            runQuery({sql});
            TecDocQuery& q = m_tecdoc.query();
            const int id = q.column(idAlias);
            const int name = q.column(QStringLiteral("name"));
            InsertStatement insert(prefix);
            for (; !q.eof(); q.next()) {
                QString& t = insert.addTuple();
                // The id alias doubles as the field name in the conversion error.
                t += checkedInteger(q.fieldAsString(id), idAlias);
                t += QLatin1String(",'");
                t += EscapeSqlString(q.fieldAsString(name));
                t += QLatin1String("')");
            }
            insert.writeTo(file);
            q.close();
            file.close();
        });
    }

    TecDocConnection& m_tecdoc;
    QString m_folder;
    MaintenanceList& m_list;
};

} // namespace

QString EscapeSqlString(const QString& text)
{
    // Each character is paired with the escape at the same position, so both lists must keep the
    // same length and order; for example O'Neil becomes O\'Neil and character 26 becomes \Z.
    static const QStringList characters{QStringLiteral("\\"), QStringLiteral("'"),  QStringLiteral("\""),
                                        QString(QChar(0)),    QStringLiteral("\n"), QStringLiteral("\r"),
                                        QString(QChar(26))};
    static const QStringList escapes{QStringLiteral("\\\\"), QStringLiteral("\\'"), QStringLiteral("\\\""),
                                     QStringLiteral("\\0"),  QStringLiteral("\\n"), QStringLiteral("\\r"),
                                     QStringLiteral("\\Z")};
    return ReplacePatterns(text, characters, escapes);
}

bool BuildCatalogueScripts(TecDocConnection& tecdoc, const QString& settingsPath, const QString& folder,
                           MaintenanceList& list)
{
    list.stopSorting();
    Builder builder(tecdoc, folder, list);
    // A throw from any step skips the stages after it.
    try {
        builder.connect(settingsPath);
        builder.creationScript();
        builder.languages();
        builder.suppliers();
        builder.tradeGroups();
        builder.parts();
    } catch (const std::exception& error) {
        tecdoc.Close();
        UserDialogs().show(MaintenanceFailureText(kTecDocFailurePrefix, error));
        return false;
    }
    // On success the message is shown before the connection is closed.
    UserDialogs().show(kBuildDoneMessage);
    tecdoc.Close();
    return true;
}
