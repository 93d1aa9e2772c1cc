-- The site's roles, run once by the superuser on the PostgreSQL host (docs/deployment.md):
--   KDR_WRITER_PASSWORD=... KDR_SERVER_PASSWORD=... KDR_DESKTOP_PASSWORD=... \
--     psql -v ON_ERROR_STOP=1 -d postgres -f roles.sql
-- The passwords come from the environment, never from this file or a command line.
--   kdr_writer   kdr-mkdb's role: creates the database, owns and fills it. The only writer.
--   kdr_server   the application servers: reads, in read-only transactions.
--   kdr_desktop  the desktops' own lookups and reports: reads, in read-only transactions.
\getenv writer_pw KDR_WRITER_PASSWORD
\getenv server_pw KDR_SERVER_PASSWORD
\getenv desktop_pw KDR_DESKTOP_PASSWORD

SELECT 'CREATE ROLE kdr_reader NOLOGIN' WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kdr_reader') \gexec
SELECT 'CREATE ROLE kdr_writer' WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kdr_writer') \gexec
SELECT 'CREATE ROLE kdr_server' WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kdr_server') \gexec
SELECT 'CREATE ROLE kdr_desktop' WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kdr_desktop') \gexec

ALTER ROLE kdr_writer LOGIN CREATEDB NOSUPERUSER NOCREATEROLE NOREPLICATION CONNECTION LIMIT 8 PASSWORD :'writer_pw';
-- Each server holds one connection per worker (workers=8), with room for a restart's overlap.
ALTER ROLE kdr_server LOGIN NOCREATEDB NOSUPERUSER NOCREATEROLE NOREPLICATION CONNECTION LIMIT 64 PASSWORD :'server_pw';
ALTER ROLE kdr_desktop LOGIN NOCREATEDB NOSUPERUSER NOCREATEROLE NOREPLICATION CONNECTION LIMIT 1000 PASSWORD :'desktop_pw';
ALTER ROLE kdr_server SET default_transaction_read_only = on;
ALTER ROLE kdr_desktop SET default_transaction_read_only = on;
-- No query holds the database's processors or disk for long: the longest answer of a server
-- (a branch over all years) takes about a second, a desktop's largest report some seconds.
-- temp_file_limit is the superuser's alone to change; the two timeouts a session may still
-- lift for itself (docs/deployment.md).
ALTER ROLE kdr_server SET statement_timeout = '60s';
ALTER ROLE kdr_desktop SET statement_timeout = '120s';
ALTER ROLE kdr_server SET idle_in_transaction_session_timeout = '60s';
ALTER ROLE kdr_desktop SET idle_in_transaction_session_timeout = '60s';
ALTER ROLE kdr_server SET temp_file_limit = '1GB';
ALTER ROLE kdr_desktop SET temp_file_limit = '1GB';
GRANT kdr_reader TO kdr_server, kdr_desktop;
