#pragma once

#include <stdexcept>

#include <QString>

// The exception of local failures: a code and a text made of the code's
// language text and a detail.
class KVException : public std::runtime_error
{
public:
    enum ErrorCode {
        NoSpecificError = 0,
        LanguageFileNotSet = 1,
        UserDatabaseMissing = 2,
        DatabaseConnectionFailed = 4,
        DatabaseQueryFailed = 6,
        DirectoryNotCreated = 7,
        UserNotFound = 15,
        InvalidModelIndex = 16,
        UserNotConfirmed = 17,
        DatabaseUpdateFailed = 18,
        LocalDBGreaterThanAllowed = 19,
        ApplicationSettingsNotOpen = 20,
        ServerTimeout = 21,
        RegistryValueUnreadable = 22,
        RegistryValueMissing = 23,
        UserNotDeleted = 24,
        UserAlreadyExists = 28,
        WrongPassword = 30,
        InvalidUserName = 31,
        PasswordsDiffer = 32,
        CsvImportFailed = 34,
        CsvColumnsInvalid = 35,
        SignInStoppedSilently = 36,
        LearnEngineNotCreated = 37,
        NoNextFileCard = 38,
        InvalidRandomRange = 39,
    };

    KVException(const QString& detail, const ErrorCode& code);
    // Re-raise form: the text is taken as it is, so the code's text is not added twice.
    KVException(const QString& text, const ErrorCode& code, bool reraised);
    KVException(const KVException& other) = default;
    ~KVException() override;

    const ErrorCode& getErrorCode() const;
    bool isReraised() const;
    // The failure as a user reads it inside a sentence of their own: the
    // code's sentence followed by the detail, or the re-raised text as it came.
    QString reason() const;
    // The same failure marked as re-raised, its text and reason unchanged.
    static KVException reraisedFrom(const KVException& original);
    static QString getMessage(const ErrorCode& code);
    void log2console() const;
    bool operator==(const KVException& other) const;

private:
    ErrorCode m_errorCode;
    bool m_reraised;
    QString m_reason;
};
