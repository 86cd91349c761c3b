// Gravolin: the scheduled backup of the suite database.
#include "backup/UPrincipal.h"
#include "platform/application.h"
#include "platform/errors.h"
#include "platform/messagebox.h"

#include <memory>

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    std::unique_ptr<backup::TFPrincipal> window;
    try {
        window = std::make_unique<backup::TFPrincipal>();
    } catch (const platform::Exception& error) {
        // the window could not be made (the client library is missing)
        platform::showApplicationError(QString::fromLatin1(error.kind()), QString::fromUtf8(error.what()));
        return 1;
    } catch (const std::exception& error) {
        platform::showApplicationError(QStringLiteral("Exception"), QString::fromUtf8(error.what()));
        return 1;
    }
    window->show();
    return application.exec();
}
