#pragma once

#include <QString>

#include "KVConnection.h"

// The one-time reminders of the lesson views: shown until the user ticks
// the do-not-show-again box, which marks the event processed for the user.
class KVLessonReminder
{
public:
    static void remindOnce(KVConnection::KVInternalEventType event, const QString& text);
};
