-- What the readers may do in the database kdr-mkdb made, run by the superuser in it after
-- every kdr-mkdb, which creates the database anew:
--   runuser -u postgres -- psql -X -v ON_ERROR_STOP=1 -d kdr -f grants.sql
-- Readers connect and SELECT; nobody but the owner creates, writes or makes temporary tables.
-- The superuser, because the system's functions below are its own in every new database.
SELECT format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database()) \gexec
SELECT format('GRANT CONNECT ON DATABASE %I TO kdr_reader', current_database()) \gexec
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO kdr_reader;
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM PUBLIC;
GRANT SELECT ON ALL TABLES IN SCHEMA public TO kdr_reader;
GRANT SELECT ON ALL SEQUENCES IN SCHEMA public TO kdr_reader;

-- Functions every role may call, even in a read-only transaction, that write or take what
-- others need: large objects (stored outside every table's grants), messages into the WAL
-- and the notification queue (both on disk), advisory locks (the shared lock table) and
-- ending or cancelling other sessions of the same role (all desktops share one).
SELECT format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', p.oid::regprocedure)
  FROM pg_proc p
 WHERE p.pronamespace = 'pg_catalog'::regnamespace
   AND (p.proname LIKE 'lo\_%' OR p.proname IN ('loread', 'lowrite')
        OR p.proname LIKE 'pg\_advisory\_%' OR p.proname LIKE 'pg\_try\_advisory\_%'
        OR p.proname IN ('pg_notify', 'pg_logical_emit_message', 'pg_cancel_backend', 'pg_terminate_backend'))
 ORDER BY 1 \gexec
