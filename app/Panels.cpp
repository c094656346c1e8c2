/*
 * Folding rules worked from captions and numbers alone: pressing a list button changes the
 * captions, the captions give list panel heights, and folded panels get summary or count titles.
 */
#include "Panels.h"

QString PanelFolding::settingDataSummary(const QString& folder, const QString& language,
                                         const QString& version)
{
    return QStringLiteral("SETTING DATA :: ") + folder + QStringLiteral(" | ") + language +
           QStringLiteral(" | ver.data ") + version;
}

QString PanelFolding::exportPricesSummary(const QString& supplier, const QString& factor)
{
    return QStringLiteral("EXPORT PRICES :: ") + supplier + QStringLiteral(" | factor ") + factor;
}

PanelFolding::Captions PanelFolding::toggleList(Captions captions, ListPanel panel)
{
    // Pressing an open panel closes only it; pressing a closed one closes every panel, then opens
    // it.
    if (isOpen(captions[panel])) {
        captions[panel] = closedCaption();
        return captions;
    }
    for (QString& caption : captions)
        caption = closedCaption();
    captions[panel] = openCaption();
    return captions;
}

PanelFolding::Layout PanelFolding::arrange(const Captions& captions, int workAreaHeight)
{
    Layout layout;
    for (int i = 0; i < ListPanelCount; ++i) {
        layout.heights[i] = ClosedHeight;
        layout.partShown[i] = false;
        if (isOpen(captions[i])) {
            // Each open caption gets workAreaHeight less 202, e.g. 700 gives 498.
            layout.heights[i] = workAreaHeight - OpenListReserve;
            layout.partShown[i] = true;
        }
    }
    return layout;
}

std::optional<int> PanelFolding::innerHeight(int panelHeight)
{
    if (panelHeight == ClosedHeight)
        return std::nullopt;
    // A 498 panel leaves a 448 inner part; exactly 41 gives none.
    return panelHeight - InnerReserve;
}

QString PanelFolding::countTitle(const QString& title, int ticked)
{
    return title + QStringLiteral(" [") + QString::number(ticked) + QStringLiteral("]");
}
