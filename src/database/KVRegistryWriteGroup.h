#pragma once

// While one lives, the settings stores keep what is written to them in
// memory; when the outermost one ends, all of it goes to the settings file in
// one safe write (a new file renamed into place). An action that stores
// several values so writes the file once instead of once per value. GUI
// thread only, as the stores themselves.
class KVRegistryWriteGroup
{
public:
    KVRegistryWriteGroup();
    ~KVRegistryWriteGroup();
    KVRegistryWriteGroup(const KVRegistryWriteGroup&) = delete;
    KVRegistryWriteGroup& operator=(const KVRegistryWriteGroup&) = delete;

    // True while a group is open: the stores then leave their writes unsaved.
    static bool isOpen();

private:
    static int s_openGroups;
};
