#ifndef STATUSBARTIMEOUTS_H
#define STATUSBARTIMEOUTS_H

// How long a status-bar message stays, in milliseconds: errors stay longer than notices so
// that there is time to read the reason.
constexpr int kNoticeTimeout = 5000;
constexpr int kErrorTimeout = 8000;

#endif // STATUSBARTIMEOUTS_H
