#pragma once

namespace KVNotificationEvents {

// Events that objects which do not know each other exchange through the global notifier.
enum KVCustomEventType : int {
    VideoplayerIsEnteringFullscreen = 0,
    VideoplayerIsLeavingFullscreen = 1,
    VideoplayerQuitsAfterFullscreen = 2
};

}
