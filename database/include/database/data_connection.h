#pragma once

#include <string>

namespace database {

// What the table selection and the batch run need of a connection, whichever kind of database
// stands behind it: an Access file (Connection) or a database server (ServerConnection).
class DataConnection {
  public:
    virtual ~DataConnection() = default;

    // Refused with an Error while connected.
    virtual void setConnectionString(const std::string& text) = 0;
    virtual const std::string& connectionString() const = 0;

    virtual bool connected() const = 0;
    // Shows the login, then opens the database; an Error when cancelled, refused or
    // unreachable. Nothing when already connected.
    virtual void connect() = 0;
    // Commits what is pending and disconnects; harmless when closed.
    virtual void close() = 0;
    virtual bool readOnly() const = 0;
    // Asks for a fresh backup copy before the next write, where the database keeps one.
    virtual void armBackup() = 0;
    // Makes the armed backup copy; an Error when it cannot be made.
    virtual void beforeWrite() = 0;
    // Takes the write lock where the database has one (a file another program may write); an
    // Error when another program holds it.
    virtual void beginWriting() = 0;
};

}  // namespace database
