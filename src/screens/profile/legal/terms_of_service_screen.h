#pragma once

#include "screens/profile/legal/legal_document_page.h"

// The terms of service ("用户协议"): readable without a session, from the
// login page as well as from the settings screen.
class TermsOfServiceScreen : public LegalDocumentPage {
    Q_OBJECT
public:
    explicit TermsOfServiceScreen(QWidget *parent = nullptr);
};
