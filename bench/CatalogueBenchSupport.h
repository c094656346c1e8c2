#pragma once
// A large TecDoc catalogue for the builder and upload benchmarks, and a file list that only counts.

#include "catalogue/MaintenanceList.h"
#include "tests/catalogue/TecDocSource.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The size of a run: 1,000,000 articles three times, or the number of articles and of runs given
// on the command line, for a quicker look.
struct BenchSize
{
    int articles = 1000000;
    int runs = 3;
};

inline BenchSize SizeFromCommandLine(int argc, char** argv)
{
    BenchSize size;
    if (argc > 1)
        size.articles = std::max(1, std::atoi(argv[1]));
    if (argc > 2)
        size.runs = std::max(1, std::atoi(argv[2]));
    return size;
}

// 'articles' parts of 600 brands, most linked to one or two of 5000 trade groups named in five
// languages, every 97th without a link; part numbers with blanks, dots and slashes.
inline void FillLargeCatalogue(const cataloguetest::TecDocSource& source, int articles)
{
    source.exec("INSERT INTO TOF_PARAMETERS VALUES ('DB_DATA_VERSION', '2014/04')");
    source.exec("INSERT INTO TOF_LANGUAGES VALUES (1,'de'),(4,'en'),(6,'fr'),(7,'pl'),(9,'it')");
    source.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                "INSERT INTO TOF_SUPPLIERS SELECT i, 'BRAND ''' || i || '''' FROM n");
    source.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                "INSERT INTO TOF_GENERIC_ARTICLES SELECT i, i FROM n");
    source.exec("INSERT INTO TOF_DESIGNATIONS SELECT GA_DES_ID, LNG_ID, GA_DES_ID * 10 + LNG_ID "
                "FROM TOF_GENERIC_ARTICLES, TOF_LANGUAGES");
    source.exec("INSERT INTO TOF_DES_TEXTS SELECT DES_TEX_ID, 'Group ' || DES_ID || ' in ' || DES_LNG_ID "
                "FROM TOF_DESIGNATIONS");
    source.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "INSERT INTO TOF_ARTICLES SELECT i, i % 600 + 1, "
                               "'0 ' || (i * 7919 % 1000000) || '.' || (i % 97) || '/A' FROM n")
                    .arg(articles));
    source.exec("INSERT INTO TOF_LINK_ART_GA SELECT ART_ID, ART_ID % 5000 + 1 FROM TOF_ARTICLES "
                "WHERE ART_ID % 97 <> 0");
    source.exec("INSERT INTO TOF_LINK_ART_GA SELECT ART_ID, ART_ID % 4999 + 1 FROM TOF_ARTICLES "
                "WHERE ART_ID % 3 = 0");
}

// The file list of a run, keeping only what the run needs.
class BenchList : public MaintenanceList
{
public:
    BenchList() = default;
    explicit BenchList(const QStringList& tickedItems)
        : m_texts(tickedItems), m_ticked(tickedItems.size(), true)
    {
    }
    int count() const override { return int(m_texts.size()); }
    QString itemText(int index) const override { return m_texts[index]; }
    bool isTicked(int index) const override { return m_ticked[index]; }
    void stopSorting() override {}
    void addLine(const QString& text) override
    {
        m_texts << text;
        m_ticked << false;
    }
    void setItemText(int index, const QString& text) override { m_texts[index] = text; }
    void selectItem(int) override {}
    void untick(int index) override { m_ticked[index] = false; }
    void processEvents() override {}
    const QStringList& texts() const { return m_texts; }

private:
    QStringList m_texts;
    QList<bool> m_ticked;
};

} // namespace bench
