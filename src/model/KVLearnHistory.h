#pragma once

#include <QObject>

// Four numbers of a learning run, kept together as the creator gives them.
class KVLearnHistory : public QObject
{
    Q_OBJECT

public:
    KVLearnHistory(int first, int second, int third, int fourth, QObject* parent = nullptr);
    ~KVLearnHistory() override;

private:
    int m_first;
    int m_second;
    int m_third;
    int m_fourth;
};
