#pragma once

#include "screens/profile/legal/legal_document_page.h"

#include <QList>
#include <QString>

// The open-source components this client is built on ("开源许可"), each with
// its licence and what the client uses it for. Keep the list in step with the
// run-time libraries of the build (CMake's find_package and the packages of
// scripts/install-deps.sh).
class OpenSourceScreen : public LegalDocumentPage {
    Q_OBJECT
public:
    struct Component {
        QString name;
        QString licence;
        QString description;
    };

    explicit OpenSourceScreen(QWidget *parent = nullptr);

    static const QList<Component> &components();
};
