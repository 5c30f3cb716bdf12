#pragma once

#include <functional>

#include <QString>

class QWidget;

// A write of a user action whose failure the user is told of: what was not
// stored or, when the disk is full, the folder where space must be freed.
class KVReportedWrite
{
public:
    // False when the write failed; the message has been shown then. An empty
    // text stands for the general one.
    static bool run(QWidget* parent, const std::function<bool()>& write, const QString& failureText = QString());
};
