/*
 * Builds the frameless progress window and drives one run each time it is shown. setRun stores the
 * mode and run, an activation queues runOnActivation, and that calls the run's start, run and
 * finish in order, then shows "Close panel" and reports the first failure. The flags m_runMark,
 * m_activating, m_running, m_discardingRunInput and m_sessionEnding are shared by the handlers.
 * They decide whether an activation starts anything, whether a close or an Escape is obeyed, and
 * how the run ends. resetOnClose returns everything to NoMode for the next showing.
 */
#include "platform/ProgressWindow.h"

#include "platform/ControlNames.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/EventPump.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

#include <utility>

namespace {
// Creates a bold child label that fills its own background, so both palette colours show. The
// 6-pixel indent keeps the text off the label's left edge.
QLabel* captionLabel(QWidget* parent, const QString& text, const QColor& fg, const QColor& bg, int pixelSize,
                     const QRect& geometry)
{
    auto* l = new QLabel(text, parent);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, fg);
    p.setColor(QPalette::Window, bg);
    l->setPalette(p);
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(pixelSize);
    l->setFont(f);
    l->setGeometry(geometry);
    l->setIndent(6);
    return l;
}

// A sunken horizontal line across the same x range as the labels (8 to 528).
QFrame* separator(QWidget* parent, int y)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(8, y, 520, 4);
    return line;
}
} // namespace

// The panel covers the top 221 of the 261 pixels. The bottom strip (y 225 to 257) holds the bottom
// button, which stays hidden until a run shows it.
ProgressWindow::ProgressWindow(QWidget* mainWindow)
    : OwnedWindow(mainWindow, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form2"));
    setFixedSize(536, 261);
    QFont f = font();
    f.setBold(true);
    setFont(f);

    panel = new QFrame(this);
    panel->setFrameShape(QFrame::Box);
    panel->setAutoFillBackground(true);
    QPalette cream = panel->palette();
    cream.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0));
    panel->setPalette(cream);
    panel->setGeometry(0, 0, 536, 221);

    headerLabel = captionLabel(panel, QStringLiteral("TO STOP THE PROCESS THE PRESS BUTTON [ESC]"), Qt::red,
                               QColor(0xFF, 0xFB, 0xF0), 13, QRect(8, 8, 520, 22));
    headerLabel->setAlignment(Qt::AlignCenter);
    QFont verdana = headerLabel->font();
    verdana.setFamily(QStringLiteral("Verdana"));
    headerLabel->setFont(verdana);
    separator(panel, 34);
    totalLabel = captionLabel(panel, QStringLiteral("TOTAL PROCESSING BRANDS ::"), QColor(0x80, 0x00, 0x00),
                              Qt::white, 12, QRect(8, 42, 520, 22));
    activeItemLabel = captionLabel(panel, QStringLiteral("ACTIVE BRAND :: "), Qt::white,
                                   QColor(0xA6, 0xCA, 0xF0), 16, QRect(8, 68, 520, 30));
    countLabel = captionLabel(panel, QStringLiteral("COUNT ROWS FOR ACTIVE BRAND ::"), Qt::yellow,
                              palette().color(QPalette::Highlight), 12, QRect(8, 102, 520, 22));
    progressLabel = captionLabel(panel, QStringLiteral("PROGRESS FOR ACTIVE BRAND ::"), Qt::white, Qt::black,
                                 16, QRect(8, 128, 520, 30));
    separator(panel, 166);
    statusLabel = captionLabel(panel, QStringLiteral("Preparating tables ..."), Qt::blue,
                               QColor(0xFF, 0xFB, 0xF0), 12, QRect(8, 176, 520, 22));
    statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    bottomButton = new QToolButton(this);
    bottomButton->setText(QStringLiteral("Close panel ..."));
    QPalette green = bottomButton->palette();
    green.setColor(QPalette::ButtonText, QColor(0x00, 0x80, 0x00));
    bottomButton->setPalette(green);
    bottomButton->setGeometry(4, 225, 528, 32);
    bottomButton->hide();
    NameControls({{this, "TForm2"},
                  {panel, "Panel1"},
                  {headerLabel, "Label1"},
                  {totalLabel, "Label6"},
                  {activeItemLabel, "Label7"},
                  {countLabel, "Label3"},
                  {progressLabel, "Label4"},
                  {statusLabel, "Label2"},
                  {bottomButton, "SpeedButton1"}});

    // Default reporter; a caller may replace it, and report() does nothing when it is empty.
    reportError = [](const std::exception& error) {
        UserDialogs().show(ErrorMessage(error), Dialogs::Icon::Error);
    };
    connect(bottomButton, &QToolButton::clicked, this, &ProgressWindow::bottomButtonClicked);
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::setRun(Mode mode, WindowRun* run)
{
    // A null run forces NoMode, so mode() never names a mode without a run to carry it out.
    m_mode = run ? mode : NoMode;
    m_run = run;
}

void ProgressWindow::changeEvent(QEvent* event)
{
    OwnedWindow::changeEvent(event);
    // Only an activation that leaves this window active counts. m_activationQueued folds several
    // activations that arrive before the queued call into one call.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || m_activationQueued)
        return;
    // The run starts from the event loop rather than inside the activation's own dispatch, which
    // it would otherwise hold open for the whole run.
    m_activationQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the check so a later activation can queue again. A window hidden
            // before the queued call ran starts nothing.
            m_activationQueued = false;
            if (isVisible())
                runOnActivation();
        },
        Qt::QueuedConnection);
}

void ProgressWindow::runOnActivation()
{
    // Activations during the run, or during the message of a failed start, start nothing.
    if (m_runMark || m_activating || m_mode == NoMode || !m_run)
        return;
    // The guard resets m_activating on every return, the early one after a refused start included.
    m_activating = true;
    struct Activating
    {
        bool& flag;
        ~Activating() { flag = false; }
    } activating{m_activating};
    WindowRun& run = *m_run;

    // Holds the first exception from start, run or finish; only that one is ever reported.
    std::exception_ptr failure;
    try {
        if (!run.start()) {
            // A refused start closes the window without setting the run mark; resetOnClose clears
            // the mode and the run.
            close();
            return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Set whether start threw or not. A throwing start skips runMode but still reaches finish, the
    // close button and the report.
    m_runMark = true;

    if (!failure) {
        // m_running brackets only runMode: during it closeEvent ignores closes and endSession
        // turns into a stop request.
        m_running = true;
        try {
            runMode(run);
        } catch (...) {
            failure = std::current_exception();
        }
        m_running = false;
        // Input that waited while the run held the window was meant for the run: an Escape must not
        // ask to stop a run that has ended.
        m_discardingRunInput = true;
        ProcessPendingMessages();
        m_discardingRunInput = false;
    }

    // Shown before finish, so the button reads "Close panel" even when finish throws.
    showBottomButton(kCloseCaption, QColor(0x00, 0x80, 0x00));
    try {
        run.finish();
    } catch (...) {
        // Reported like a failed run, once, without skipping the rest of the end.
        if (!failure)
            failure = std::current_exception();
    }
    // The owner's close is queued, so it happens after this handler has returned and the window
    // has closed.
    if (m_sessionEnding) {
        // Nobody is there to read a message or press "Close panel".
        close();
        if (QWidget* mainWindow = owner())
            QMetaObject::invokeMethod(mainWindow, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    if (m_mode == PriceExportMode) {
        activateWindow();
        setFocus();
    }
    // Reported after the close button is shown; the main window stays disabled until the user
    // presses it.
    if (failure)
        report(failure);
}

bool ProgressWindow::endSession()
{
    // Set first so that a stop question open at this moment counts as Yes in askStop.
    m_sessionEnding = true;
    // Returning true tells the caller a run is stopping; the run sees the request at its next
    // stopRequested poll and the owner closes after it.
    if (m_running) {
        m_stopRequest = true;
        return true;
    }
    if (isVisible())
        close();
    return false;
}

void ProgressWindow::runMode(WindowRun& run)
{
    // Cleared at each start so an answer from an earlier run cannot stop this one. The owner
    // disabled here is re-enabled only by resetOnClose.
    m_stopRequest = false;
    if (owner())
        owner()->setEnabled(false);
    // Parts table mode has no bottom button during the run: Escape is the way to stop.
    if (m_mode == PriceExportMode)
        showBottomButton(kStopCaption, QColor(0xFF, 0x00, 0x00));
    run.run(*this);
}

void ProgressWindow::report(const std::exception_ptr& failure)
{
    if (!reportError)
        return;
    try {
        // Rethrown to recover the exception's type. Anything not derived from std::exception is
        // reported as an AppError reading "Unknown error".
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        reportError(error);
    } catch (...) {
        reportError(AppError(QStringLiteral("Unknown error")));
    }
}

void ProgressWindow::showBottomButton(const QString& caption, const QColor& color)
{
    // The caption also chooses the action in bottomButtonClicked, so it should be kCloseCaption or
    // kStopCaption.
    bottomButton->setText(caption);
    QPalette p = bottomButton->palette();
    p.setColor(QPalette::ButtonText, color);
    bottomButton->setPalette(p);
    bottomButton->show();
}

void ProgressWindow::askStop()
{
    // Escape or stop clicks that were queued behind the run and handled after it are dropped here.
    if (m_discardingRunInput)
        return;
    // The session may end while the question is open; its box then answers No.
    const bool yes = UserDialogs().confirm(kStopQuestion);
    // Yes gives true and No gives false, so a later No clears an earlier Yes. While the session
    // ends the result is true whatever the box answered.
    m_stopRequest = yes || m_sessionEnding;
}

void ProgressWindow::keyTyped(QChar key)
{
    if (key.unicode() == 27)
        askStop();
}

void ProgressWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape is passed on as character 27 and accepted without reaching OwnedWindow's handler.
        // Other keys send their first character to keyTyped and then go on to the base class.
        keyTyped(QChar(27));
        event->accept();
        return;
    }
    if (!event->text().isEmpty())
        keyTyped(event->text().front());
    OwnedWindow::keyPressEvent(event);
}

void ProgressWindow::bottomButtonClicked()
{
    const QString caption = bottomButton->text();
    // The button's text alone decides the action; any other text does nothing.
    if (caption == kCloseCaption)
        close();
    else if (caption == kStopCaption)
        askStop();
}

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    // A close from the desktop during a run would enable the main window under it.
    if (m_running) {
        // Ignored without resetOnClose, so the mode, the run and the disabled owner stay as the
        // run needs them.
        event->ignore();
        return;
    }
    resetOnClose();
    OwnedWindow::closeEvent(event);
}

void ProgressWindow::resetOnClose()
{
    // Clearing the mark lets the next showing start a run; the owner disabled in runMode is
    // enabled again here.
    m_runMark = false;
    bottomButton->hide();
    if (owner())
        owner()->setEnabled(true);
    m_stopRequest = false;
    m_mode = NoMode;
    m_run = nullptr;
}

void ProgressWindow::setLabel(RunLabel label, const QString& text)
{
    // In the order of RunLabel: total, active item, count, progress, status.
    QLabel* const labels[] = {totalLabel, activeItemLabel, countLabel, progressLabel, statusLabel};
    // Indexed by the enum's value, e.g. RunLabel::Count (2) selects countLabel, so this array must
    // follow RunLabel's order.
    labels[static_cast<int>(label)]->setText(text);
}

void ProgressWindow::processPendingEvents()
{
    // This is where input queued during a run gets handled, so an Escape reaches keyPressEvent and
    // askStop can show its question inside the run.
    ProcessPendingMessages();
}
