/*
 * Holds only the latest news until a single-shot timer runs out undisturbed.
 */
#include "restingnews.h"

#include "accessevents.h"

#include <utility>

namespace targetwidgets {

RestingNews::RestingNews(QObject *parent) : QObject(parent)
{
    rest_.setSingleShot(true);
    rest_.setInterval(restMs);
    connect(&rest_, &QTimer::timeout, this, [this] { TellNews(std::exchange(news_, {})); });
}

void RestingNews::tell(const QString &news)
{
    news_ = news;
    // Restarts a running wait: news at 0 and 100 ms is told once, near 350 ms.
    rest_.start();
}

void RestingNews::drop()
{
    rest_.stop();
    news_.clear();
}

}  // namespace targetwidgets
