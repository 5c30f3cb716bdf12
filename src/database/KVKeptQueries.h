#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QString>

// Queries of the statements that every draw and answer runs, kept prepared
// from one call to the next: building, preparing and tearing down a query
// costs more than running its statement. A kept query is lent out whole, so
// a load within a load of the same statement gets one of its own; it comes
// back finished and without its values, and is dropped once its connection
// has closed or changed, or once it no longer holds its own statement.
class KVKeptQueries
{
public:
    KVKeptQueries();
    ~KVKeptQueries();
    KVKeptQueries(const KVKeptQueries&) = delete;
    KVKeptQueries& operator=(const KVKeptQueries&) = delete;

    // Runs work with the query of that statement, prepared on the connection;
    // its exec() reports a failed preparation. Returns what work returns.
    bool use(const QSqlDatabase& connection, qint64 key, const QString& text,
             const std::function<bool(QSqlQuery&)>& work);

private:
    std::unique_ptr<QSqlQuery> lend(const QSqlDatabase& connection, qint64 key, const QString& text);
    void giveBack(qint64 key, std::unique_ptr<QSqlQuery> query);

    QPointer<QSqlDriver> m_pDriver;
    std::unordered_map<qint64, std::unique_ptr<QSqlQuery>> m_idle;
};
