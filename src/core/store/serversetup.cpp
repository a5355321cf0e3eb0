/*
 * Prepares a PostgreSQL server's database for the stations. run takes a superuser connection and
 * checks the role names and any given key. As administrator it makes the owner, station and
 * maintenance roles and hands the database, the public schema and that schema's objects to the
 * owner. It then switches to the owner to migrate both schemas, make the seal key, head and role
 * tables, place the key and chain heads, and create the sealing functions. Last, grantRights sets
 * what the station role may do. grantRights reads its roles from wb_server_roles, so it needs a
 * database run has already set up.
 */
#include "core/store/serversetup.h"

#include "core/store/dialect.h"
#include "core/store/schema.h"
#include "core/store/seal.h"
#include "core/store/sealauthority.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace ServerSetup {
namespace {

// Role names are built into SQL text rather than bound, so every one passes through the server
// dialect's identifier quoting.
QString quoted(const QString &name)
{
    return Store::Dialect::server().quoted(name);
}

// With no values the SQL runs as it stands; otherwise it is prepared and the values are bound in
// order. The result of prepare is dropped by the comma operator, so a failed prepare shows up as a
// failed exec. The failure's detail adds the first 80 characters of the statement.
Result<void> exec(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    if (values.isEmpty() ? query.exec(sql) : (query.prepare(sql), [&] {
            for (const QVariant &value : values)
                query.addBindValue(value);
            return query.exec();
        }()))
        return {};
    return Failure::io(query.lastError().text(), query.lastError().text() + u" — "_s + sql.left(80));
}

// Gives the first column of the first row. When no row comes back it gives a null QVariant, which
// callers read as absent: no such role in makeRoles, no key held in placeKey.
Result<QVariant> value(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec())
        return Failure::io(query.lastError().text());
    return query.next() ? query.value(0) : QVariant();
}

// The message of a row's MAC as Seal::Sealer builds it: each part behind its
// length, four bytes lowest first. The key stays in its table, which only the owner
// reads; the functions the stations call run as the owner.
const QStringList &sealingFunctions()
{
    // wb_seal_lp puts four length bytes, lowest first, before a part: a 300-byte part gets 2C 01
    // 00 00. wb_seal_mac runs an HMAC-SHA256 over the previous MAC, the sequence number and the
    // tail, keyed by row 1 of wb_seal_key. wb_seal_append takes the chains' advisory lock and
    // locks the book's head row. It raises the head's seq by one and checks every name against the
    // table's columns, leaving out seq, prevmac and mac. It inserts the decoded values with the
    // new seq, the previous MAC and the new MAC, then moves the head.
    static const QStringList made = {
        uR"(CREATE OR REPLACE FUNCTION wb_seal_lp(part bytea) RETURNS bytea
            LANGUAGE sql IMMUTABLE STRICT SET search_path = pg_catalog, pg_temp AS $$
            SELECT set_byte(set_byte(set_byte(set_byte('\x00000000'::bytea, 0, length(part) & 255),
                   1, (length(part) >> 8) & 255), 2, (length(part) >> 16) & 255), 3, (length(part) >> 24) & 255) || part
            $$)"_s,
        uR"(CREATE OR REPLACE FUNCTION wb_seal_mac(prev text, seq bigint, tail bytea) RETURNS text
            LANGUAGE sql STABLE SET search_path = public, pg_temp AS $$
            SELECT encode(hmac(wb_seal_lp(convert_to(coalesce(prev, ''), 'UTF8'))
                               || wb_seal_lp(convert_to(seq::text, 'UTF8')) || tail, k.key, 'sha256'), 'hex')
            FROM wb_seal_key k WHERE k.id = 1
            $$)"_s,
        // The values come as the bytes they are sealed as (base64, null for none):
        // the row stored and the message sealed are made of the same bytes, so no
        // caller gets a MAC for anything but the row it added.
        uR"(CREATE OR REPLACE FUNCTION wb_seal_append(book text, names jsonb, vals jsonb,
                                                      OUT sealed_seq bigint, OUT sealed_mac text)
            LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
            DECLARE
                tbl text := CASE book WHEN 'log' THEN 'tblweighlog' WHEN 'trail' THEN 'tblaudit' END;
                cols text := '';
                exprs text := '';
                tail bytea := '';
                prev text;
                col name;
                typ text;
                i int;
            BEGIN
                IF tbl IS NULL THEN
                    RAISE EXCEPTION 'No sealed book %', book;
                END IF;
                IF jsonb_typeof(names) <> 'array' OR jsonb_typeof(vals) <> 'array'
                   OR jsonb_array_length(names) <> jsonb_array_length(vals) THEN
                    RAISE EXCEPTION 'The names and the values of a sealed row do not match';
                END IF;
                -- The chains' lock the stations took when they sealed with a key file.
                PERFORM pg_advisory_xact_lock(1465011271);
                SELECT h.seq, h.mac INTO sealed_seq, prev FROM wb_seal_heads h WHERE h.book = wb_seal_append.book FOR UPDATE;
                IF NOT FOUND THEN
                    RAISE EXCEPTION 'The server keeps no head of %', book;
                END IF;
                sealed_seq := sealed_seq + 1;
                FOR i IN 0 .. jsonb_array_length(names) - 1 LOOP
                    SELECT a.attname, format_type(a.atttypid, a.atttypmod) INTO col, typ
                    FROM pg_attribute a
                    WHERE a.attrelid = tbl::regclass AND a.attname = lower(names->>i) AND a.attnum > 0
                      AND NOT a.attisdropped AND a.attname NOT IN ('seq', 'prevmac', 'mac');
                    IF NOT FOUND THEN
                        RAISE EXCEPTION 'Not a sealed column of %: %', tbl, names->>i;
                    END IF;
                    tail := tail || wb_seal_lp(coalesce(decode(vals->>i, 'base64'), ''));
                    cols := cols || format('%I, ', col);
                    exprs := exprs || CASE
                        WHEN typ = 'bytea' THEN format('decode($1->>%s, ''base64''), ', i)
                        WHEN typ IN ('text', 'character varying') THEN format('convert_from(decode($1->>%s, ''base64''), ''UTF8''), ', i)
                        ELSE format('nullif(convert_from(decode($1->>%s, ''base64''), ''UTF8''), '''')::%s, ', i, typ) END;
                END LOOP;
                sealed_mac := wb_seal_mac(prev, sealed_seq, tail);
                EXECUTE format('INSERT INTO %I (%s seq, prevmac, mac) VALUES (%s $2, $3, $4)', tbl, cols, exprs)
                    USING vals, sealed_seq, prev, sealed_mac;
                UPDATE wb_seal_heads h SET seq = sealed_seq, mac = sealed_mac WHERE h.book = wb_seal_append.book;
            END $$)"_s,
        // Only the numbers whose MAC does not hold come back, never a MAC.
        uR"(CREATE OR REPLACE FUNCTION wb_seal_failing(checked jsonb) RETURNS SETOF bigint
            LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
            SELECT (r->>'seq')::bigint FROM jsonb_array_elements(checked) r
            WHERE wb_seal_mac(r->>'prev', (r->>'seq')::bigint, decode(r->>'tail', 'base64')) IS DISTINCT FROM r->>'mac'
            $$)"_s,
        uR"(CREATE OR REPLACE FUNCTION wb_seal_head(book text, OUT head_seq bigint, OUT head_mac text)
            LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
            SELECT h.seq, h.mac FROM wb_seal_heads h WHERE h.book = $1
            $$)"_s,
    };
    // The list is built once and given again on every call. Each statement is CREATE OR REPLACE,
    // so a second set-up replaces the functions rather than failing.
    return made;
}

// Every object of the schema the set-up finds under another owner (an earlier
// station role, the administrator) passes to the owner; what belongs to an
// extension or to a table stays with it.
Result<void> handOver(QSqlDatabase &db, const QString &owner)
{
    // The server formats each ALTER statement itself, quoting the owner with %I. Objects tied by
    // pg_depend to an extension ('e'), or auto or internally dependent ('a', 'i'), such as a
    // sequence owned by a column, are left out.
    QSqlQuery query(db);
    query.prepare(uR"(WITH o AS (SELECT ?::name AS owner)
        SELECT format('ALTER %s %s OWNER TO %I', CASE c.relkind WHEN 'v' THEN 'VIEW' WHEN 'm' THEN 'MATERIALIZED VIEW'
                      WHEN 'S' THEN 'SEQUENCE' ELSE 'TABLE' END, c.oid::regclass, o.owner)
        FROM pg_class c, o
        WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p', 'v', 'm', 'S')
          AND pg_get_userbyid(c.relowner) <> o.owner
          AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid
                          AND d.deptype IN ('e', 'a', 'i'))
        UNION ALL
        SELECT format('ALTER FUNCTION %s OWNER TO %I', p.oid::regprocedure, o.owner)
        FROM pg_proc p, o
        WHERE p.pronamespace = 'public'::regnamespace AND pg_get_userbyid(p.proowner) <> o.owner
          AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid
                          AND d.deptype = 'e'))"_s);
    // Binds the owner into the single placeholder, which the CTE casts to name.
    query.addBindValue(owner);
    if (!query.exec())
        return Failure::io(query.lastError().text());
    // Every statement is read before any of them runs, so no ALTER runs while the listing query's
    // rows are still being read.
    QStringList statements;
    while (query.next())
        statements.append(query.value(0).toString());
    // Stops at the first failure; run calls this inside its administrator transaction.
    for (const QString &statement : std::as_const(statements)) {
        if (Result<void> done = exec(db, statement); !done)
            return done;
    }
    return {};
}

// The roles, made when missing and given their attributes again when not. A
// superuser or the administrator's own role is never taken for one of them.
Result<void> makeRoles(QSqlDatabase &db, const Roles &roles)
{
    // The owner and the station cannot log in. Only maintenance logs in, and it may create
    // databases.
    const QList<std::pair<QString, QString>> wanted = {
        {roles.owner, u"NOLOGIN NOCREATEDB NOCREATEROLE"_s},
        {roles.station, u"NOLOGIN NOCREATEDB NOCREATEROLE"_s},
        {roles.maintenance, u"LOGIN CREATEDB NOCREATEROLE"_s},
    };
    for (const auto &[name, attributes] : wanted) {
        // True for a superuser or the session's own role, false for any other existing role, and
        // null when the role does not exist.
        const auto found = value(db, u"SELECT rolsuper OR rolname = session_user FROM pg_roles WHERE rolname = ?"_s,
                                 {name});
        if (!found)
            return found.failure();
        if (found->toBool())
            return Failure::refused(u"The role %1 is a superuser or the administrator's own: choose another name"_s.arg(name));
        // A missing role is created; an existing one is altered with the same attributes, so a
        // rerun sets them back to these.
        const QString verb = found->isNull() ? u"CREATE"_s : u"ALTER"_s;
        if (Result<void> made = exec(db, u"%1 ROLE %2 %3"_s.arg(verb, quoted(name), attributes)); !made)
            return made;
    }
    // Backups and restores replace everything the owner owns, so the maintenance
    // role acts as the owner; no station is ever granted either.
    // A restore ends the stations' sessions on the database it replaces.
    return exec(db, u"GRANT %1, pg_signal_backend TO %2"_s.arg(quoted(roles.owner), quoted(roles.maintenance)));
}

QString withoutKeyText()
{
    return u"The weighing log already has rows sealed with the stations' key: give it with --key FILE so that "
           "they stay checkable"_s;
}

// The key, made or imported, and each book's head as the books stand.
Result<Done> placeKey(QSqlDatabase &db, const std::optional<QByteArray> &importedKey)
{
    // Three cases follow: a key is held, a key is given, or neither.
    Done done;
    const auto held = value(db, u"SELECT key FROM wb_seal_key WHERE id = 1"_s);
    if (!held)
        return held.failure();
    // A held key stays. A given key must equal it byte for byte, otherwise nothing changes and the
    // call is refused.
    if (!held->isNull()) {
        if (importedKey && held->toByteArray() != *importedKey)
            return Failure::refused(u"The server already seals with another key; the given key is not taken"_s);
    } else if (importedKey) {
        if (Result<void> put = exec(db, u"INSERT INTO wb_seal_key (id, key) VALUES (1, ?)"_s, {*importedKey}); !put)
            return put.failure();
        done.keyImported = true;
    } else {
        // A fresh key is made only while the weighing log and the audit trail hold no rows, since
        // older rows could not be checked against it. It is 32 random bytes from pgcrypto, which
        // the table's CHECK requires.
        const auto rows = value(db, u"SELECT (SELECT count(*) FROM tblWeighLog) + (SELECT count(*) FROM tblAudit)"_s);
        if (!rows)
            return rows.failure();
        if (rows->toLongLong() > 0)
            return Failure::refused(withoutKeyText());
        if (Result<void> made = exec(db, u"INSERT INTO wb_seal_key (id, key) VALUES (1, gen_random_bytes(32))"_s); !made)
            return made.failure();
        done.keyMade = true;
    }
    // Each head starts at the book's highest Seq, or 0, and at the MAC of that last row, or null.
    // A log with rows 1 to 5 gives seq 5 and row 5's MAC; an empty trail gives 0 and null. ON
    // CONFLICT DO NOTHING keeps a head that already exists, so a rerun never winds a chain back.
    for (const Seal::Book book : {Seal::Book::Log, Seal::Book::Trail}) {
        const QString table = Seal::tableOf(book);
        const Result<void> headed = exec(
            db,
            u"INSERT INTO wb_seal_heads (book, seq, mac) SELECT ?, coalesce((SELECT max(Seq) FROM %1), 0), "
            "(SELECT Mac FROM %1 ORDER BY Seq DESC LIMIT 1) ON CONFLICT (book) DO NOTHING"_s.arg(table),
            {book == Seal::Book::Log ? u"log"_s : u"trail"_s});
        if (!headed)
            return headed.failure();
    }
    return done;
}

} // namespace

// Returns an empty string when the name is acceptable. The 63-byte limit is PostgreSQL's
// identifier length, counted in UTF-8. Thirty-two two-byte letters make 64 bytes and are refused.
QString roleNameError(const QString &name)
{
    if (name.trimmed().isEmpty())
        return u"A role name must not be empty"_s;
    if (name.toUtf8().size() > 63)
        return u"A role name is at most 63 bytes: "_s + name;
    return {};
}

Result<void> grantRights(QSqlDatabase &db)
{
    // All the grants are made in one transaction. SET LOCAL ROLE makes the owner grant them and
    // lasts only until that transaction ends.
    return Store::inTransaction(db, [&]() -> Result<void> {
        QSqlQuery query(db);
        // Fails when the role table is missing or its single row is absent, meaning run never
        // finished on this database.
        if (!query.exec(u"SELECT owner, station FROM wb_server_roles WHERE id = 1"_s) || !query.next())
            return Failure::io(u"The database keeps no roles of its set-up: "_s + query.lastError().text());
        const QString owner = quoted(query.value(0).toString());
        const QString station = quoted(query.value(1).toString());
        // These are the two sealed books and both version tables. The station keeps SELECT on them
        // but may not write to them directly.
        const QString logs = u"tblWeighLog, tblAudit, "_s + Store::Dialect::server().versionTable(Schema::Kind::Business)
            + u", "_s + Store::Dialect::server().versionTable(Schema::Kind::Indicators);
        // The order matters. Every table's rights are first revoked and then granted for plain
        // rows. Writes on the logs are then taken back, and everything on the key, heads and roles
        // tables is removed. A station can only add sealed rows through wb_seal_append, which runs
        // as the owner.
        const QStringList statements = {
            u"SET LOCAL ROLE "_s + owner,
            u"REVOKE CREATE ON SCHEMA public FROM PUBLIC"_s,
            u"GRANT USAGE ON SCHEMA public TO "_s + station,
            u"REVOKE ALL ON ALL TABLES IN SCHEMA public FROM PUBLIC, "_s + station,
            u"GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO "_s + station,
            u"REVOKE INSERT, UPDATE, DELETE ON "_s + logs + u" FROM "_s + station,
            u"REVOKE ALL ON wb_seal_key, wb_seal_heads, wb_server_roles FROM "_s + station,
            u"REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM PUBLIC, "_s + station,
            u"GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO "_s + station,
        };
        for (const QString &statement : statements) {
            if (Result<void> done = exec(db, statement); !done)
                return done;
        }
        // The schema's own functions: an extension's stay as it made them.
        QStringList functions;
        // Functions that belong to an extension are left out, as in handOver.
        if (!query.exec(uR"(SELECT p.oid::regprocedure FROM pg_proc p
                WHERE p.pronamespace = 'public'::regnamespace AND NOT EXISTS (SELECT 1 FROM pg_depend d
                      WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid AND d.deptype = 'e'))"_s))
            return Failure::io(query.lastError().text());
        while (query.next())
            functions.append(query.value(0).toString());
        // PostgreSQL grants EXECUTE on new functions to PUBLIC, so it is revoked both from PUBLIC
        // and from the station.
        for (const QString &function : std::as_const(functions)) {
            if (Result<void> done = exec(db, u"REVOKE ALL ON FUNCTION %1 FROM PUBLIC, %2"_s.arg(function, station)); !done)
                return done;
        }
        // The station may call only these three functions. wb_seal_lp and wb_seal_mac, which reads
        // the key, stay closed to it.
        return exec(db, u"GRANT EXECUTE ON FUNCTION wb_seal_append(text, jsonb, jsonb), wb_seal_failing(jsonb), "
                        "wb_seal_head(text) TO "_s + station);
    });
}

// Long, and kept whole: the steps in the one order the server allows them (the roles
// and the hand-over as the administrator, then the schema and the owner's objects as
// the owner), each refusing before the next begins.
Result<Done> run(QSqlDatabase &db, const Roles &roles, const std::optional<QByteArray> &importedKey)
{
    if (!Store::Dialect::of(db).isServer())
        return Failure::refused(u"Only a PostgreSQL server's database is set up"_s);
    // Every check up to the superuser test is made before anything is written.
    for (const QString &name : {roles.owner, roles.station, roles.maintenance}) {
        if (const QString error = roleNameError(name); !error.isEmpty())
            return Failure::refused(error);
    }
    if (roles.owner == roles.station || roles.owner == roles.maintenance || roles.station == roles.maintenance)
        return Failure::refused(u"The owner, station and maintenance roles must be three different roles"_s);
    // A given key must have Seal::KeyBytes bytes.
    if (importedKey && importedKey->size() != Seal::KeyBytes)
        return Failure::refused(u"Not a sealing key"_s);
    // The connection may have taken the database owner's role already: the set-up
    // works as the administrator until it makes the owner's objects.
    if (Result<void> reset = exec(db, u"RESET ROLE"_s); !reset)
        return reset.failure();
    // session_user is checked rather than current_user because the RESET ROLE above has just run.
    const auto superuser = value(db, u"SELECT rolsuper FROM pg_roles WHERE rolname = session_user"_s);
    if (!superuser)
        return superuser.failure();
    if (!superuser->toBool())
        return Failure::refused(u"The set-up runs as a superuser of the server (the database administrator)"_s);

    // Refused before anything changes: a new key would leave the stations' rows unchecked.
    if (!importedKey) {
        // The refusal applies when there is no key table yet but tblAudit exists, a database
        // stations already used with a key file. It is refused only if either book holds a row.
        // to_regclass gets the lower-case names because the unquoted tables are stored folded.
        const auto unkeyed = value(db, u"SELECT to_regclass('wb_seal_key') IS NULL AND to_regclass('tblaudit') IS NOT NULL"_s);
        if (!unkeyed)
            return unkeyed.failure();
        if (unkeyed->toBool()) {
            const auto rows = value(db, u"SELECT EXISTS (SELECT 1 FROM tblWeighLog) OR EXISTS (SELECT 1 FROM tblAudit)"_s);
            if (!rows)
                return rows.failure();
            if (rows->toBool())
                return Failure::refused(withoutKeyText());
        }
    }
    // Done as the administrator, since only it can create roles and change ownership. pgcrypto
    // supplies the hmac and gen_random_bytes the sealing relies on.
    const Result<void> owned = Store::inTransaction(db, [&]() -> Result<void> {
        if (Result<void> made = makeRoles(db, roles); !made)
            return made;
        const auto name = value(db, u"SELECT current_database()"_s);
        if (!name)
            return name.failure();
        for (const QString &sql : {u"ALTER DATABASE %1 OWNER TO %2"_s.arg(quoted(name->toString()), quoted(roles.owner)),
                                   u"ALTER SCHEMA public OWNER TO %1"_s.arg(quoted(roles.owner)),
                                   u"CREATE EXTENSION IF NOT EXISTS pgcrypto"_s}) {
            if (Result<void> done = exec(db, sql); !done)
                return done;
        }
        return handOver(db, roles.owner);
    });
    if (!owned)
        return owned.failure();

    // Whatever the schema makes from here on is the owner's.
    if (Result<void> role = exec(db, u"SET ROLE "_s + quoted(roles.owner)); !role)
        return role.failure();
    // Starts out as a failure with empty text. It is returned only when step succeeded, which
    // requires placeKey to have replaced it.
    Result<Done> done = Failure::io(QString());
    // Migrating as the owner makes every table the owner's. The indicator schema runs only when
    // the business schema succeeded.
    Result<void> step = Schema::migrate(db, Schema::Kind::Business);
    if (step)
        step = Schema::migrate(db, Schema::Kind::Indicators);
    if (step) {
        // Each table's CHECK on id = 1 keeps a single row. The key table also requires exactly 32
        // bytes.
        step = Store::inTransaction(db, [&]() -> Result<void> {
            const QStringList tables = {
                u"CREATE TABLE IF NOT EXISTS wb_seal_key (id integer PRIMARY KEY CHECK (id = 1), "
                "key bytea NOT NULL CHECK (length(key) = 32))"_s,
                u"CREATE TABLE IF NOT EXISTS wb_seal_heads (book text PRIMARY KEY, seq bigint NOT NULL, mac text)"_s,
                u"CREATE TABLE IF NOT EXISTS wb_server_roles (id integer PRIMARY KEY CHECK (id = 1), "
                "owner name NOT NULL, station name NOT NULL, maintenance name NOT NULL)"_s,
            };
            for (const QString &sql : tables) {
                if (Result<void> made = exec(db, sql); !made)
                    return made;
            }
            // The upsert lets a rerun with other role names replace the stored ones, which
            // grantRights reads.
            if (Result<void> kept = exec(db,
                                         u"INSERT INTO wb_server_roles VALUES (1, ?, ?, ?) ON CONFLICT (id) DO UPDATE "
                                         "SET owner = EXCLUDED.owner, station = EXCLUDED.station, "
                                         "maintenance = EXCLUDED.maintenance"_s,
                                         {roles.owner, roles.station, roles.maintenance});
                !kept)
                return kept;
            // Placed after the key and head tables exist and before the functions that read them
            // are created.
            done = placeKey(db, importedKey);
            if (!done)
                return done.failure();
            for (const QString &sql : sealingFunctions()) {
                if (Result<void> made = exec(db, sql); !made)
                    return made;
            }
            return {};
        });
    }
    // The rights come last, so they also cover every table and function made above.
    if (step)
        step = grantRights(db);
    // RESET ROLE always runs, so the connection goes back to the administrator even after a
    // failure. Its own failure is reported only when nothing failed before it, so the first error
    // is kept.
    if (Result<void> reset = exec(db, u"RESET ROLE"_s); !reset && step)
        step = reset;
    if (!step)
        return step.failure();
    return done;
}

} // namespace ServerSetup
