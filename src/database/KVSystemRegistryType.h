#pragma once

// The kind of settings store asked for; any other value selects the public one.
enum KVSystemRegistryType {
    PUBLIC_REGISTRY = 0,
    PRIVATE_REGISTRY = 1,
};
