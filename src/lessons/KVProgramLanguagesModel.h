#pragma once

#include <QStringListModel>

// The program languages for a language combo box: one row per language code,
// shown with the language's own name and its flag.
class KVProgramLanguagesModel : public QStringListModel
{
    Q_OBJECT

public:
    explicit KVProgramLanguagesModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;

    static const QString FlagPathPattern;
};
