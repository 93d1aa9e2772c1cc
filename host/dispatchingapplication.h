#pragma once

#include <QApplication>

namespace kdr {

// Every event is delivered inside the dispatch boundary, so an exception a handler let out is
// reported once in the error box and never unwinds through Qt.
class DispatchingApplication : public QApplication
{
    Q_OBJECT
public:
    DispatchingApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace kdr
