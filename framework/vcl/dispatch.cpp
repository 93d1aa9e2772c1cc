/*
 * Runs a handler and turns an exception into a false result, reporting all but EAbort through
 * TApplication.
 */
#include "vcl/dispatch.h"

#include "core/exception.h"
#include "vcl/application.h"
#include <QCoreApplication>

namespace kdr::Dispatch {

bool run(const std::function<void()> &handler)
{
    // The first matching catch wins, so the clauses must stay ordered from narrow to broad.
    try {
        handler();
        return true;
    } catch (const EAbort &) {
        // already shown to the user
    } catch (const Exception &e) {
        TApplication::handleException(e.message());
    } catch (const std::exception &e) {
        TApplication::handleException(QString::fromUtf8(e.what()));
    } catch (...) {
        TApplication::handleException(QCoreApplication::translate("kdr::Dispatch", "Erro inesperado."));
    }
    return false;
}

} // namespace kdr::Dispatch
