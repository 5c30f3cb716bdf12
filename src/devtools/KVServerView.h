#pragma once

#ifdef KV_DEVELOPER_BUILD

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QCloseEvent;
class QListWidgetItem;
class KVMedia;
class KVServerViewHandlers;
class Ui_KVServerView;

// The REST test console of developer builds: creates a category, a lesson, a
// card and a media record on the server by hand, downloads the overview and
// media, and switches request-body encryption for the whole program while it
// is open.
class KVServerView : public QWidget
{
    Q_OBJECT

public:
    explicit KVServerView(QWidget* parent = nullptr);
    ~KVServerView() override;

    void setCategoryListItems(QStringList items);
    void setLessonListForSelectedCategory(QStringList items);
    void setFCHTML(const QString& html);
    void setResponse(const QString& text);

protected:
    // Encryption never stays off once the console is gone.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_pushButtonClose_clicked();
    void on_pushButtonRefreshCats_clicked();
    void on_listWidgetCategories_itemDoubleClicked(QListWidgetItem* item);
    void on_listWidgetLessons_itemDoubleClicked(QListWidgetItem* item);
    void on_pushButtonCreateCatOnline_clicked();
    void on_pushButtonCreateLessonInCat_clicked();
    void on_pushButtonKalvorinSecurity_toggled(bool checked);
    void on_pushButtonCreateFileCardOnline_clicked();
    void on_pushButtonUploadFCMedia_clicked();
    void on_pushButtonDLFCMedia_clicked();
    void on_pushButtonUpdateFCMediaOctet_clicked();
    void on_pushButtonUpdateFCMediaJSON_clicked();

private:
    // A base-10 64-bit number; 0 for any other text.
    static qlonglong idOf(const QString& text);
    // The text before the first comma of a list row, as an id.
    static qlonglong leadingIdOf(const QListWidgetItem* item);
    void switchEncryptionOn();
    // The held record with the typed data as its variant form, or null after the "error" box.
    KVMedia* heldMediaWithTypedData();
    QVariant typedData() const;

    Ui_KVServerView* m_pUi;
    KVServerViewHandlers* m_pHandlers;
};

#endif
