// The program update of the update button and of a newer release found at start-up.
#include "MainWindow.h"

#include "ErrorReport.h"
#include "platform/EventPacer.h"

#include <exception>

namespace {

class MainUpdateWindow : public UpdateWindow
{
public:
    explicit MainUpdateWindow(MainWindow& form) : m_form(form) {}

    void setStatusText(const QString& text) override { m_text = text; }
    // A fast download brings a block every few microseconds; painting each would slow it down many
    // times over for nothing the eye can follow. The first block shows at once.
    void processEvents() override
    {
        if (m_shown.isEmpty() || m_pacer.due())
            show();
    }
    void setWindowEnabled(bool enabled) override
    {
        if (enabled)
            show(); // the last block's total, whatever follows
        m_form.setEnabled(enabled);
    }

private:
    void show()
    {
        if (m_text == m_shown)
            return;
        m_shown = m_text;
        m_form.setStatusText(m_text); // repaints and lets the window process its events
    }

    MainWindow& m_form;
    QString m_text;
    QString m_shown;
    EventPacer m_pacer;
};

} // namespace

void MainWindow::runProgramUpdate()
{
    MainUpdateWindow window(*this);
    try {
        // The swap script waits for the program to end; the usual shutdown saves the settings first.
        if (RunProgramUpdate(window, m_options.update) == UpdateOutcome::Started)
            close();
    } catch (...) {
        ShowStandardError(std::current_exception());
    }
}
