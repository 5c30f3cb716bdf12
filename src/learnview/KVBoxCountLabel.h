#pragma once

#include <QLabel>

// A box's card count on the learn page. The page's style gives the count its
// large font; a count that does not fit the fixed box at that size is shown
// whole in a smaller one.
class KVBoxCountLabel : public QLabel
{
    Q_OBJECT

public:
    explicit KVBoxCountLabel(QWidget* parent = nullptr);

    void setCount(int count);
    void clearCount();

private:
    void showFitting(const QString& text);
};
