/*
 * Checks how an error becomes the text and the box the user sees. It also checks how the five
 * panels fold and share the height, and which item toggle-all takes as its reference. The
 * functions are pure except ShowStandardError, whose boxes the scripted dialogs record.
 */
#include "MainTestSupport.h"

#include "app/ErrorReport.h"
#include "app/Panels.h"
#include "platform/Error.h"
#include "platform/ListTicks.h"

#include <stdexcept>

#include <gtest/gtest.h>

// A period is added only when the last character sorts after '.'. Letters, digits, '/' and
// non-ASCII letters such as 'ä' get one. '.', '!', ')' and '-' sort before it and get none, and an
// empty message stays empty.
TEST(StandardErrorReport, AppendsAPeriodAfterCharactersThatSortAfterIt)
{
    const struct
    {
        const char* message;
        const char* shown;
    } cases[] = {
        {"StopExportData", "StopExportData."},
        {"Disk full", "Disk full."},
        {"Done.", "Done."},
        {"Wait ...", "Wait ..."},
        {"Really !!!", "Really !!!"},
        {"path/", "path/."},
        {"count 7", "count 7."},
        {"(x)", "(x)"},
        {"a-", "a-"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StandardErrorText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
    EXPECT_EQ(StandardErrorText(QStringLiteral("Ölfilter fehlt ä")), QStringLiteral("Ölfilter fehlt ä."));
}

TEST(StandardErrorReport, IsAnErrorBoxTitledWithTheApplication)
{
    apptest::ScriptedDialogs dialogs;
    // A file error and a plain standard exception give the same kind of box: an error icon, the
    // application title, and the message with the period rule applied.
    ShowStandardError(FileError(QStringLiteral("Cannot write")));
    ShowStandardError(std::runtime_error("plain"));
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0], QStringLiteral("Cannot write."));
    EXPECT_EQ(dialogs.icons[0], Dialogs::Icon::Error);
    EXPECT_EQ(dialogs.titles[0], QStringLiteral("CORVINEL"));
    EXPECT_EQ(dialogs.shown[1], QStringLiteral("plain."));
}

TEST(PanelFolding, ToggleAndArrange)
{
    using P = PanelFolding;
    P::Captions captions = {"-", "+", "+", "+", "+"};
    // "-" marks the open panel and "+" a folded one. Toggling ComparePrices folds panel 0 and
    // opens panel 4.
    captions = P::toggleList(captions, P::ComparePrices);
    EXPECT_EQ(captions, (P::Captions{"+", "+", "+", "+", "-"}));
    // With 554 available, each folded panel takes 41 and the open one takes 352, and only the open
    // panel shows its part.
    P::Layout layout = P::arrange(captions, 554);
    EXPECT_EQ(layout.heights, (std::array<int, 5>{41, 41, 41, 41, 352}));
    EXPECT_EQ(layout.partShown, (std::array<bool, 5>{false, false, false, false, true}));
    captions = P::toggleList(captions, P::ComparePrices);
    EXPECT_EQ(captions, (P::Captions{"+", "+", "+", "+", "+"}));
    layout = P::arrange(captions, 554);
    EXPECT_EQ(layout.heights, (std::array<int, 5>{41, 41, 41, 41, 41}));
    // innerHeight is the panel height less 50, so 352 gives 302 and 29 gives -21. A folded height
    // of 41 gives no value.
    EXPECT_EQ(P::innerHeight(352), 302);
    EXPECT_FALSE(P::innerHeight(41).has_value());
    EXPECT_EQ(P::innerHeight(29), -21); // both settings panels open: the widgets clamp it
}

// The brand and trade group lists toggle with the same rule as the other check lists.
TEST(PanelFolding, ToggleAllUsesTheReferenceItem)
{
    // A ticked reference unticks all and an unticked one ticks all. An index of -1, or one past
    // the end such as 9, acts like item 0, which is unticked here, so every item gets ticked.
    EXPECT_EQ(ToggleAllTicks({}, 0), QList<bool>());
    EXPECT_EQ(ToggleAllTicks({false, true, true}, 1), QList<bool>({false, false, false}));
    EXPECT_EQ(ToggleAllTicks({false, true, true}, -1), QList<bool>({true, true, true}));
    EXPECT_EQ(ToggleAllTicks({false, true, true}, 9), QList<bool>({true, true, true}));
}
