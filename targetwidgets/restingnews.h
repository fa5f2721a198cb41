#pragma once
// News that changes with each key typed (a find's result, a line tried):
// told once the typing rests, the latest only, so that speech is not
// flooded with what is already out of date. Window's thread.

#include <QObject>
#include <QString>
#include <QTimer>

namespace targetwidgets {

class RestingNews final : public QObject {
public:
    explicit RestingNews(QObject *parent);

    // Tells `news` (accessevents.h) once nothing newer came for `restMs`.
    void tell(const QString &news);
    // Drops the news not yet told.
    void drop();

    static constexpr int restMs = 250;

private:
    QString news_;
    QTimer rest_;
};

}  // namespace targetwidgets
