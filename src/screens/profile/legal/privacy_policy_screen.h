#pragma once

#include "screens/profile/legal/legal_document_page.h"

// The privacy policy ("隐私政策"): readable without a session, from the login
// page and the cookie notice as well as from the settings screen.
class PrivacyPolicyScreen : public LegalDocumentPage {
    Q_OBJECT
public:
    explicit PrivacyPolicyScreen(QWidget *parent = nullptr);
};
