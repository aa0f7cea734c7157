#pragma once

#include <memory>
#include <string>

#include "SqlDatabase.h"

// The server's database on a PostgreSQL server, through libpq: what several servers behind
// a load balancer share.
class CPostgresDatabase : public CSqlDatabase
{
public:
    // url: a libpq connection URI, "postgresql://user:password@host:port/database?...".
    static std::unique_ptr<CSqlDatabase> Open(const std::string& url, std::string& error);

    CDialect Dialect() const override { return CDialect::PostgreSQL; }
    std::string Describe() const override { return "PostgreSQL database " + m_shown; }

protected:
    std::unique_ptr<CSqlConnection> Connect(std::string& error) override;
    const char* BeginWrite() const override { return "BEGIN"; }
    // Every statement of a read sees the same moment.
    const char* BeginRead() const override { return "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"; }

private:
    CPostgresDatabase(std::string url, std::string shown);

    std::string m_url;
    std::string m_shown;  // user@host:port/database, no password
};
