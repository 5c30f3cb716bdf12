#pragma once

#include <QWidget>

// The share of the run's cards answered so far: a green sector growing
// clockwise from twelve o'clock on a grey disc.
class KVPieWidget : public QWidget
{
    Q_OBJECT

public:
    explicit KVPieWidget(QWidget* parent = nullptr);

    void setMaxFileCards(int count);
    float maxFileCards() const;
    float learnedFileCards() const;

    // The sectors to paint, angles in sixteenths of a degree: each is start
    // and span; an empty list paints the whole disc in the given colour.
    struct Sector
    {
        bool green;
        int start;
        int span;
    };
    static QList<Sector> sectors(float maxFileCards, float learnedFileCards);

public slots:
    void slotFileCardLearned();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float m_maxFileCards = 0;
    float m_learnedFileCards = 0;
};
