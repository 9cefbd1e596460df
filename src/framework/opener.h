// The opener: addresses handed to the system's handler, checked against the calling window's
// scope in the capability table and, for mail, against the one form of mail address we open.
#pragma once

#include <QString>

#include "framework/capabilities.h"
#include "framework/result.h"

namespace fw {

inline const QString kOpenUrlKey = QStringLiteral("plugin:opener|open_url");

// A mail address is opened only as one recipient, with nothing but a subject, a body and copies:
// anything more (attachments, blind copies, other headers) is for the user to add in the mail
// program.
bool mail_url_allowed(const QString& url);

// The scope check of the opener for the window of this label; errors are the texts pages receive.
Result<void> check_open_url(const CapabilityTable& table, const QString& label, const QString& url,
                            const QString& with_app = {});

// Checks, then opens the address with the system's handler.
Result<void> open_url(const CapabilityTable& table, const QString& label, const QString& url,
                      const QString& with_app = {});

}  // namespace fw
