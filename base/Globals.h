// Process-wide values of the player (initialised before main runs, live until exit).
#pragma once

#include <QString>
#include <QStringList>

// The application server's single endpoint with the query "?p=%1&v=%2&u=%3" already filled
// (platform code, build number, product identifier).
extern const QString API;

// Help web site address + "/" + two-letter language path ("…/fa", "…/en"); set at start-up.
// Every help or web page is Web(path).
extern QString domain;

// Help site base (scheme, host, optional path), a build setting.
QString HelpSite();

// Full address of a help or web page: the help site's scheme + "://" + domain + path.
QString Web(const QString& path);

// Content server address of host number n: "http://" (or "https://" when secure) + the
// content host template with n, without a trailing slash.
QString ContentHost(int n, bool secure = false);

// A picture name from a course document names a file directly inside the course's picture
// folder: not empty, no "/" or "\\", not "." or "..". Fetching and showing both refuse others.
bool PlainFileName(const QString& name);

// The arguments the player was started with, kept before the application object takes out the
// ones it reads (Startup::Run): a restart passes them on.
void StartedWith(const QStringList& arguments);
// Starts the player again as it was started: its program, arguments and environment (the
// process's own, which Startup leaves as it was given). The caller then ends this one.
bool Restart();

// The colour of the keyboard focus mark on the player's dark pages: the style sheet's focus
// rules and the frame that focused side-panel rows draw.
constexpr char FocusMark[] = "#FFD400";

// Platform code and build number sent to the servers.
constexpr int PlatformCode = 2;
constexpr int BuildNumber = 33;
