// The demo course of the end-to-end tests, made and added as a new user would: `quillon course
// new FOLDER --seconds N`, then `quillon course add FOLDER --db DATABASE`.
#pragma once

#include <QString>

namespace DemoCourse {
// Each returns an empty string when the command succeeded, else what it printed.
QString Make(const QString& folder, int seconds);
QString Add(const QString& folder, const QString& database);
} // namespace DemoCourse
