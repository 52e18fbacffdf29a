-- The session: rows and context each session keeps to itself, the session
-- user and the role enabled by password.

-- The tables whose rows belong to the session that wrote them, as on the
-- ERP's server: temporary tables, made once per session after connecting
-- (and by the routines that use them, should a session not have done it).
-- The module's names map to pg_temp: ZELTA.ZELTA_SESSION (the rows the host
-- leaves for the module), ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO (the online
-- accounting's inconsistencies, listed by the module and then all deleted: one
-- session must never list or delete another's) and
-- ZELTA_FIS.INCONSISTENCIA_CONTABIL_COLETA (what the accounting collected
-- until grava_inconsistencia stores it or zera_inconsistencia drops it).
CREATE OR REPLACE FUNCTION zelta.zelta_session_open() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    -- The state of ZELTA.PKG_ZELTA (company, permission flags).
    PERFORM zelta.ora_package_declare('empresa', 'no_insert', 'no_update', 'no_delete');
    IF to_regclass('pg_temp.zelta_session') IS NULL THEN
        CREATE TEMPORARY TABLE zelta_session (
            name varchar(100) COLLATE "C",
            c_value varchar(4000) COLLATE "C",
            n_value numeric
        );
    END IF;
    IF to_regclass('pg_temp.inconsistencia_contabilizacao') IS NULL THEN
        CREATE TEMPORARY TABLE inconsistencia_contabilizacao (
            codigo_empresa numeric,
            data timestamp(0),
            chave varchar(50) COLLATE "C",
            especie varchar(50) COLLATE "C",
            documento varchar(50) COLLATE "C",
            descricao_erro varchar(4000) COLLATE "C"
        );
    END IF;
    IF to_regclass('pg_temp.inconsistencia_contabil_coleta') IS NULL THEN
        CREATE TEMPORARY TABLE inconsistencia_contabil_coleta (
            codigo_empresa numeric,
            data timestamp(0),
            chave varchar(50) COLLATE "C",
            especie varchar(50) COLLATE "C",
            documento varchar(50) COLLATE "C",
            descricao_erro varchar(4000) COLLATE "C"
        );
    END IF;
END
$$;

-- Session context lives in session settings under "zelta.": never shared
-- between sessions, empty until set.
CREATE OR REPLACE FUNCTION zelta.zelta_context(p_name text) RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT nullif(current_setting('zelta.' || p_name, true), '')
$$;

CREATE OR REPLACE FUNCTION zelta.zelta_set_context(p_name text, p_value text) RETURNS void
LANGUAGE sql AS $$
    SELECT set_config('zelta.' || p_name, coalesce(p_value, ''), false);
    SELECT NULL::void;
$$;

-- Role and user names as Oracle reads unquoted names: upper case, without
-- blanks (space, tab, line feed, carriage return, form feed, vertical tab)
-- or quotes.
CREATE OR REPLACE FUNCTION zelta.zelta_object_name(p_name text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT upper(translate(coalesce(p_name, ''), E'" \t\n\r\f\x0b', ''))
$$;

-- (logon) records the session user; USER gives it back. Until then (or
-- after a logon without a name) USER is the login role's name, upper case,
-- as Oracle names its users.
CREATE OR REPLACE FUNCTION zelta.zelta_logon(p_user text) RETURNS void
LANGUAGE sql AS $$
    SELECT zelta.zelta_set_context('user',
        CASE WHEN p_user IS NULL THEN NULL ELSE zelta.zelta_object_name(p_user) END);
$$;

CREATE OR REPLACE FUNCTION zelta.zelta_user() RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT coalesce(zelta.zelta_context('user'), zelta.zelta_object_name(session_user))
$$;

-- PBKDF2 with HMAC-SHA-256, one block of output (32 bytes), as the embedded
-- server stores it: the hashes of both servers are alike.
CREATE OR REPLACE FUNCTION zelta.zelta_pbkdf2(p_password bytea, p_salt bytea, p_iterations integer)
RETURNS bytea
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    k bytea := p_password;
    ipad bytea;
    opad bytea;
    u bytea;
    acc bit(256);
    result bytea := '\x'::bytea;
    i integer;
BEGIN
    IF length(k) > 64 THEN
        k := sha256(k);
    END IF;
    k := k || decode(repeat('00', 64 - length(k)), 'hex');
    ipad := k;
    opad := k;
    FOR i IN 0 .. 63 LOOP
        ipad := set_byte(ipad, i, get_byte(k, i) # 54);  -- 0x36
        opad := set_byte(opad, i, get_byte(k, i) # 92);  -- 0x5c
    END LOOP;
    u := sha256(opad || sha256(ipad || p_salt || '\x00000001'::bytea));
    acc := ('x' || encode(u, 'hex'))::bit(256);
    FOR i IN 2 .. p_iterations LOOP
        u := sha256(opad || sha256(ipad || u));
        acc := acc # ('x' || encode(u, 'hex'))::bit(256);
    END LOOP;
    FOR i IN 0 .. 7 LOOP
        result := result || int4send(substring(acc FROM i * 32 + 1 FOR 32)::integer);
    END LOOP;
    RETURN result;
END
$$;

-- Stores a salt and a slow hash of the role's password (the role is made if
-- needed). Called by the setup with the password as a bound parameter: no
-- password is ever written in a script.
CREATE OR REPLACE FUNCTION zelta.zelta_set_role_password(p_role text, p_password text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_role text := zelta.zelta_object_name(p_role);
    salt bytea;
    iterations constant integer := 20000;
BEGIN
    IF v_role = '' THEN
        RAISE EXCEPTION 'ORA-01937: missing or invalid role name';
    END IF;
    IF p_password IS NULL THEN
        RAISE EXCEPTION 'ORA-00988: missing or invalid password(s)';
    END IF;
    -- 16 random bytes from the server's strong random source.
    salt := substring(uuid_send(gen_random_uuid()) FROM 1 FOR 8)
            || substring(uuid_send(gen_random_uuid()) FROM 1 FOR 8);
    INSERT INTO zelta.zelta_role (role_name, password_salt, password_hash, hash_iterations)
    VALUES (v_role, encode(salt, 'hex'),
            encode(zelta.zelta_pbkdf2(convert_to(p_password, 'UTF8'), salt, iterations), 'hex'),
            iterations)
    ON CONFLICT ON CONSTRAINT zelta_role_pkey DO UPDATE
        SET password_salt = excluded.password_salt,
            password_hash = excluded.password_hash,
            hash_iterations = excluded.hash_iterations;
END
$$;

-- Whether this session's table of the enabled role was made by the role
-- functions (their owner's), not by the session itself.
CREATE OR REPLACE FUNCTION zelta.zelta_enabled_role_is_ours() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce((SELECT pg_get_userbyid(c.relowner) = current_user
                     FROM pg_class c WHERE c.oid = to_regclass('pg_temp.zelta_enabled_role')),
                    false)
$$;

-- SET ROLE r IDENTIFIED BY p: checks the password against the stored hash
-- (on the server, never in statement text) and enables the role for this
-- session. The role table itself is closed to the sessions.
CREATE OR REPLACE FUNCTION zelta.zelta_set_role(p_role text, p_password text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_role text := zelta.zelta_object_name(p_role);
    stored zelta.zelta_role%ROWTYPE;
    actual bytea;
    expected bytea;
    diff integer := 0;
    i integer;
BEGIN
    SELECT * INTO stored FROM zelta.zelta_role r WHERE r.role_name = v_role;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'ORA-01919: role ''%'' does not exist', v_role;
    END IF;
    IF p_password IS NOT NULL AND stored.password_salt <> '' AND stored.password_hash <> ''
       AND stored.hash_iterations > 0 THEN
        expected := decode(stored.password_hash, 'hex');
        actual := zelta.zelta_pbkdf2(convert_to(p_password, 'UTF8'),
                                     decode(stored.password_salt, 'hex'), stored.hash_iterations);
        IF length(actual) = length(expected) THEN
            -- Every byte compared, so the time says nothing about where they differ.
            FOR i IN 0 .. length(actual) - 1 LOOP
                diff := diff | (get_byte(actual, i) # get_byte(expected, i));
            END LOOP;
            IF diff = 0 THEN
                -- Kept where only this function's owner may write: a session
                -- setting could be set by the session itself, password or not.
                IF to_regclass('pg_temp.zelta_enabled_role') IS NULL THEN
                    CREATE TEMPORARY TABLE zelta_enabled_role (role_name text);
                ELSIF NOT zelta.zelta_enabled_role_is_ours() THEN
                    RAISE EXCEPTION 'ORA-01031: insufficient privileges';
                END IF;
                DELETE FROM pg_temp.zelta_enabled_role;
                INSERT INTO pg_temp.zelta_enabled_role (role_name) VALUES (v_role);
                RETURN;
            END IF;
        END IF;
    END IF;
    RAISE EXCEPTION 'ORA-01979: missing or invalid password for role ''%''', v_role;
END
$$;

-- The role zelta_set_role enabled in this session, or null.
CREATE OR REPLACE FUNCTION zelta.zelta_enabled_role() RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF NOT zelta.zelta_enabled_role_is_ours() THEN
        RETURN NULL;
    END IF;
    RETURN (SELECT role_name FROM pg_temp.zelta_enabled_role LIMIT 1);
END
$$;

-- The embedded server's names of the same administration functions.
CREATE OR REPLACE FUNCTION zelta.zelta_server_set_role_password(p_role text, p_password text)
RETURNS void LANGUAGE sql AS $$
    SELECT zelta.zelta_set_role_password(p_role, p_password)
$$;

CREATE OR REPLACE FUNCTION zelta.zelta_server_enabled_role() RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT zelta.zelta_enabled_role()
$$;
