#include "FirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

constexpr int kAtTheLatestMs = 1000;

// A child of the window, so that it goes with it; it goes itself once the work has run.
class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget *window, std::function<void()> work) : QObject(window), m_work(std::move(work))
    {
        if (QWindow *handle = window->windowHandle()) {
            handle->installEventFilter(this);
            if (handle->isExposed())
                queue();
        }
        QTimer::singleShot(kAtTheLatestMs, this, &FirstPaintWatch::run);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            queue();
        }
        return false;
    }

private:
    // The expose paints the window on its way back from the filter; a queued call runs after.
    void queue() { QMetaObject::invokeMethod(this, &FirstPaintWatch::run, Qt::QueuedConnection); }

    void run()
    {
        if (!m_work)
            return;
        const std::function<void()> work = std::exchange(m_work, {});
        deleteLater();
        work();
    }

    std::function<void()> m_work;
};

} // namespace

void AfterFirstPaint(QWidget *window, std::function<void()> work)
{
    new FirstPaintWatch(window, std::move(work));
}
