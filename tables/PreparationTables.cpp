/*
 * Builds the frameless progress window and drives one WindowRun through it. Activation queues
 * FormActivate, which calls the run's start, then runMode (main window disabled, run executed),
 * then finish, shows the Close button and reports any failure. A stop reaches the run through
 * m_stopRequest, set by Escape, the Stop button's confirmation or an ending session. The flags
 * m_runMark, m_activating and m_running keep repeated activations and desktop closes from starting
 * or interrupting a run, and FormClose clears everything for the next setRun.
 */
#include "tables/PreparationTables.h"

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
// Each caption is bold at the given pixel size, on a filled background in its own colours,
// indented 6 pixels.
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

// A sunken horizontal rule, 520 pixels wide at height y inside the panel.
QFrame* separator(QWidget* parent, int y)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(8, y, 520, 4);
    return line;
}
} // namespace

// The window is fixed at 536 by 261: the panel fills the top 221 pixels and the bottom button sits
// below it at y 225, hidden until showBottomButton.
TForm2::TForm2(QWidget* mainWindow) : OwnedWindow(mainWindow, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form2"));
    setFixedSize(536, 261);
    QFont f = font();
    f.setBold(true);
    setFont(f);

    Panel1 = new QFrame(this);
    Panel1->setFrameShape(QFrame::Box);
    Panel1->setAutoFillBackground(true);
    QPalette cream = Panel1->palette();
    cream.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0));
    Panel1->setPalette(cream);
    Panel1->setGeometry(0, 0, 536, 221);

    Label1 = captionLabel(Panel1, QStringLiteral("TO STOP THE PROCESS THE PRESS BUTTON [ESC]"), Qt::red,
                          QColor(0xFF, 0xFB, 0xF0), 13, QRect(8, 8, 520, 22));
    Label1->setAlignment(Qt::AlignCenter);
    QFont verdana = Label1->font();
    verdana.setFamily(QStringLiteral("Verdana"));
    Label1->setFont(verdana);
    separator(Panel1, 34);
    Label6 = captionLabel(Panel1, QStringLiteral("TOTAL PROCESSING BRANDS ::"), QColor(0x80, 0x00, 0x00),
                          Qt::white, 12, QRect(8, 42, 520, 22));
    Label7 = captionLabel(Panel1, QStringLiteral("ACTIVE BRAND :: "), Qt::white, QColor(0xA6, 0xCA, 0xF0), 16,
                          QRect(8, 68, 520, 30));
    Label3 = captionLabel(Panel1, QStringLiteral("COUNT ROWS FOR ACTIVE BRAND ::"), Qt::yellow,
                          palette().color(QPalette::Highlight), 12, QRect(8, 102, 520, 22));
    Label4 = captionLabel(Panel1, QStringLiteral("PROGRESS FOR ACTIVE BRAND ::"), Qt::white, Qt::black, 16,
                          QRect(8, 128, 520, 30));
    separator(Panel1, 166);
    Label2 = captionLabel(Panel1, QStringLiteral("Preparating tables ..."), Qt::blue,
                          QColor(0xFF, 0xFB, 0xF0), 12, QRect(8, 176, 520, 22));
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("Close panel ..."));
    QPalette green = SpeedButton1->palette();
    green.setColor(QPalette::ButtonText, QColor(0x00, 0x80, 0x00));
    SpeedButton1->setPalette(green);
    SpeedButton1->setGeometry(4, 225, 528, 32);
    SpeedButton1->hide();
    NameControls({{this, "TForm2"},
                  {Panel1, "Panel1"},
                  {Label1, "Label1"},
                  {Label6, "Label6"},
                  {Label7, "Label7"},
                  {Label3, "Label3"},
                  {Label4, "Label4"},
                  {Label2, "Label2"},
                  {SpeedButton1, "SpeedButton1"}});

    // A replaceable handler; report does nothing when it is empty.
    reportError = [](const std::exception& error) {
        UserDialogs().show(ErrorMessage(error), Dialogs::Icon::Error);
    };
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
}

TForm2::~TForm2() = default;

void TForm2::setRun(Mode mode, WindowRun* run)
{
    // A null run forces NoMode, so FormActivate starts nothing.
    m_mode = run ? mode : NoMode;
    m_run = run;
}

void TForm2::changeEvent(QEvent* event)
{
    OwnedWindow::changeEvent(event);
    // Only a gain of activation counts, and m_activationQueued keeps several activations from
    // queuing more than one start.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || m_activationQueued)
        return;
    // The run starts from the event loop rather than inside the activation's own dispatch, which
    // it would otherwise hold open for the whole run.
    m_activationQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_activationQueued = false;
            // A window closed before the queued call runs starts nothing.
            if (isVisible())
                FormActivate();
        },
        Qt::QueuedConnection);
}

void TForm2::FormActivate()
{
    // Activations during the run, or during the message of a failed start, start nothing.
    if (m_runMark || m_activating || m_mode == NoMode || !m_run)
        return;
    // The guard's destructor clears m_activating on every return path, including the early return
    // after a refused start.
    m_activating = true;
    struct Activating
    {
        bool& flag;
        ~Activating() { flag = false; }
    } activating{m_activating};
    WindowRun& run = *m_run;

    std::exception_ptr failure;
    try {
        // A refused start closes the window without calling finish; the user has already been told
        // why.
        if (!run.start()) {
            close();
            return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Set even when start threw, so no later activation retries the run; it is cleared only by
    // FormClose.
    m_runMark = true;

    if (!failure) {
        // While set, closeEvent ignores desktop closes and endSession asks for a stop instead of
        // closing.
        m_running = true;
        try {
            runMode(run);
        } catch (...) {
            failure = std::current_exception();
        }
        m_running = false;
    }

    // Every mode ends with the Close button, the parts table mode too, which had none during the
    // run.
    showBottomButton(kCloseCaption, QColor(0x00, 0x80, 0x00));
    try {
        run.finish();
    } catch (...) {
        // Reported like a failed run, once, without skipping the rest of the end.
        if (!failure)
            failure = std::current_exception();
    }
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
    if (failure)
        report(failure);
}

// Returns true only while a run is going, after asking it to stop; otherwise closes a shown window
// and returns false.
bool TForm2::endSession()
{
    m_sessionEnding = true;
    if (m_running) {
        m_stopRequest = true;
        return true;
    }
    if (isVisible())
        close();
    return false;
}

void TForm2::runMode(WindowRun& run)
{
    // Cleared at each start so an answer from an earlier run cannot stop this one.
    m_stopRequest = false;
    // Re-enabled by FormClose, so the main window stays disabled until this window closes.
    if (owner())
        owner()->setEnabled(false);
    // Parts table mode has no bottom button during the run: Escape is the way to stop.
    if (m_mode == PriceExportMode)
        showBottomButton(kStopCaption, QColor(0xFF, 0x00, 0x00));
    run.run(*this);
}

// Exceptions not derived from std::exception are reported as an AppError with "Unknown error".
void TForm2::report(const std::exception_ptr& failure)
{
    if (!reportError)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        reportError(error);
    } catch (...) {
        reportError(AppError(QStringLiteral("Unknown error")));
    }
}

void TForm2::showBottomButton(const QString& caption, const QColor& color)
{
    SpeedButton1->setText(caption);
    QPalette p = SpeedButton1->palette();
    p.setColor(QPalette::ButtonText, color);
    SpeedButton1->setPalette(p);
    SpeedButton1->show();
}

void TForm2::askStop()
{
    // The session may end while the question is open; its box then answers No.
    const bool yes = UserDialogs().confirm(kStopQuestion);
    // A No answer also withdraws a stop requested earlier.
    m_stopRequest = yes || m_sessionEnding;
}

void TForm2::FormKeyPress(QChar key)
{
    if (key.unicode() == 27)
        askStop();
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    // Escape is consumed here and not passed to the base class.
    if (event->key() == Qt::Key_Escape) {
        FormKeyPress(QChar(27));
        event->accept();
        return;
    }
    // Other keys with text also pass through FormKeyPress, which acts only on character 27.
    if (!event->text().isEmpty())
        FormKeyPress(event->text().front());
    OwnedWindow::keyPressEvent(event);
}

void TForm2::SpeedButton1Click()
{
    // The action is chosen by the caption, so the captions set by showBottomButton must equal
    // kCloseCaption or kStopCaption exactly.
    const QString caption = SpeedButton1->text();
    if (caption == kCloseCaption)
        close();
    else if (caption == kStopCaption)
        askStop();
}

void TForm2::closeEvent(QCloseEvent* event)
{
    // A close from the desktop during a run would enable the main window under it.
    if (m_running) {
        event->ignore();
        return;
    }
    FormClose();
    OwnedWindow::closeEvent(event);
}

void TForm2::FormClose()
{
    // Resets the mode, run and marks so the next setRun and activation start fresh.
    m_runMark = false;
    SpeedButton1->hide();
    if (owner())
        owner()->setEnabled(true);
    m_stopRequest = false;
    m_mode = NoMode;
    m_run = nullptr;
}

void TForm2::setLabel(RunLabel label, const QString& text)
{
    // In the order of RunLabel: total, active item, count, progress, status.
    QLabel* const labels[] = {Label6, Label7, Label3, Label4, Label2};
    // The enum value indexes the array directly, so RunLabel's order must match it: status, value
    // 4, writes Label2.
    labels[static_cast<int>(label)]->setText(text);
}

// Called by the run during long work, for example from the connection's waiting scope, so the
// window paints and Escape arrives.
void TForm2::processPendingEvents()
{
    ProcessPendingMessages();
}
