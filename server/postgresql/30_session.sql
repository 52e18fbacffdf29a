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
    IF to_regclass('pg_temp.zelta_session') IS NULL THEN
        CREATE TEMPORARY TABLE zelta_session (
            name varchar(100),
            c_value varchar(4000),
            n_value numeric
        );
    END IF;
    IF to_regclass('pg_temp.inconsistencia_contabilizacao') IS NULL THEN
        CREATE TEMPORARY TABLE inconsistencia_contabilizacao (
            codigo_empresa numeric,
            data timestamp(0),
            chave varchar(50),
            especie varchar(50),
            documento varchar(50),
            descricao_erro varchar(4000)
        );
    END IF;
    IF to_regclass('pg_temp.inconsistencia_contabil_coleta') IS NULL THEN
        CREATE TEMPORARY TABLE inconsistencia_contabil_coleta (
            codigo_empresa numeric,
            data timestamp(0),
            chave varchar(50),
            especie varchar(50),
            documento varchar(50),
            descricao_erro varchar(4000)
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

-- The role ZELTA_USER is enabled by challenge and proof, as a SCRAM-SHA-256
-- login works: zelta.zelta_role keeps the salt, the iteration count and the
-- two keys that verify a proof (password_hash holds StoredKey then ServerKey,
-- in hexadecimal), never the password. The client asks for a challenge (salt,
-- iterations, a fresh nonce), derives its proof from the password and sends
-- only that; the nonce serves one proof. Setting a password works the same
-- way round: the owner's client derives the verifier and sends it masked with
-- a one-time key the server handed out in a result. No statement value, and
-- so no server log, holds the password or anything a proof can be made from.

-- Versions before kept a password check that took the password as a value.
DROP FUNCTION IF EXISTS zelta.zelta_set_role(text, text);
DROP FUNCTION IF EXISTS zelta.zelta_server_set_role_password(text, text);
DROP FUNCTION IF EXISTS zelta.zelta_set_role_password(text, text);
DROP FUNCTION IF EXISTS zelta.zelta_pbkdf2(bytea, bytea, integer);
DROP FUNCTION IF EXISTS zelta.zelta_enabled_role_is_ours();

-- HMAC with SHA-256 (RFC 2104).
CREATE OR REPLACE FUNCTION zelta.zelta_hmac(p_key bytea, p_message bytea) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    k bytea := p_key;
    ipad bytea;
    opad bytea;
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
    RETURN sha256(opad || sha256(ipad || p_message));
END
$$;

-- Byte by byte exclusive or of two strings of the same length.
CREATE OR REPLACE FUNCTION zelta.zelta_xor(p_a bytea, p_b bytea) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    result bytea := p_a;
    i integer;
BEGIN
    FOR i IN 0 .. length(p_a) - 1 LOOP
        result := set_byte(result, i, get_byte(p_a, i) # get_byte(p_b, i));
    END LOOP;
    RETURN result;
END
$$;

-- StoredKey || ServerKey of a role, from what is stored: the two keys, or
-- the salted password (PBKDF2) that databases made before kept. Null when no
-- password was set.
CREATE OR REPLACE FUNCTION zelta.zelta_role_keys(p_hash text) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    salted bytea;
BEGIN
    IF p_hash ~* '^[0-9a-f]{128}$' THEN
        RETURN decode(p_hash, 'hex');
    ELSIF p_hash ~* '^[0-9a-f]{64}$' THEN
        salted := decode(p_hash, 'hex');
        RETURN sha256(zelta.zelta_hmac(salted, convert_to('Client Key', 'UTF8')))
               || zelta.zelta_hmac(salted, convert_to('Server Key', 'UTF8'));
    END IF;
    RETURN NULL;
END
$$;

-- Older databases: only the verifier from now on (the salted password alone
-- would let anyone who reads it make proofs).
UPDATE zelta.zelta_role SET password_hash = encode(zelta.zelta_role_keys(password_hash), 'hex')
WHERE password_hash ~* '^[0-9a-f]{64}$';

-- 32 bytes from the server's strong random source.
CREATE OR REPLACE FUNCTION zelta.zelta_random_bytes() RETURNS bytea
LANGUAGE sql VOLATILE AS $$
    SELECT uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid())
$$;

-- What the role functions keep for this session (the enabled role, the
-- nonce of the next proof, the key of the next password change), where only
-- their owner may write: a session setting or a table of the session's own
-- could be written by the session itself, password or not.
CREATE OR REPLACE FUNCTION zelta.zelta_role_session_is_ours() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce((SELECT pg_get_userbyid(c.relowner) = current_user AND c.relkind = 'r'
                     FROM pg_class c WHERE c.oid = to_regclass('pg_temp.zelta_role_session')),
                    false)
$$;

CREATE OR REPLACE FUNCTION zelta.zelta_role_session_ready() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF to_regclass('pg_temp.zelta_role_session') IS NULL THEN
        CREATE TEMPORARY TABLE zelta_role_session (
            kind text PRIMARY KEY,  -- 'enabled', 'nonce' or 'key'
            role_name text,
            value text
        );
    ELSIF NOT zelta.zelta_role_session_is_ours() THEN
        RAISE EXCEPTION 'ORA-01031: insufficient privileges';
    END IF;
END
$$;

-- SET ROLE r IDENTIFIED BY p, first step: "iterations:salt:nonce" (salt and
-- nonce in hexadecimal). A new challenge replaces one not yet answered.
CREATE OR REPLACE FUNCTION zelta.zelta_role_challenge(p_role text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_role text := zelta.zelta_object_name(p_role);
    stored zelta.zelta_role%ROWTYPE;
    nonce text;
BEGIN
    PERFORM zelta.zelta_role_session_ready();
    DELETE FROM pg_temp.zelta_role_session WHERE kind = 'nonce';
    SELECT * INTO stored FROM zelta.zelta_role r WHERE r.role_name = v_role;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'ORA-01919: role ''%'' does not exist', v_role;
    END IF;
    IF zelta.zelta_role_keys(stored.password_hash) IS NULL
       OR coalesce(stored.password_salt, '') = '' OR coalesce(stored.hash_iterations, 0) <= 0 THEN
        RAISE EXCEPTION 'ORA-01979: missing or invalid password for role ''%''', v_role;
    END IF;
    IF length(stored.password_hash) <> 128 THEN
        -- Kept as the salted password by an older database: from now on
        -- only the verifier, which alone opens nothing.
        UPDATE zelta.zelta_role
        SET password_hash = encode(zelta.zelta_role_keys(stored.password_hash), 'hex')
        WHERE role_name = v_role;
    END IF;
    nonce := encode(zelta.zelta_random_bytes(), 'hex');
    INSERT INTO pg_temp.zelta_role_session (kind, role_name, value) VALUES ('nonce', v_role, nonce);
    RETURN stored.hash_iterations || ':' || stored.password_salt || ':' || nonce;
END
$$;

-- Second step: the client's proof for that nonce (hexadecimal). Enables the
-- role for this session and answers the server's signature; a proof that
-- does not verify answers null. Either way the nonce is used up: a proof
-- read from a log opens nothing.
CREATE OR REPLACE FUNCTION zelta.zelta_role_proof(p_role text, p_proof text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_role text := zelta.zelta_object_name(p_role);
    pending_role text;
    nonce text;
    keys bytea;
    stored_key bytea;
    message bytea;
    actual bytea;
    diff integer := 0;
    i integer;
BEGIN
    PERFORM zelta.zelta_role_session_ready();
    DELETE FROM pg_temp.zelta_role_session WHERE kind = 'nonce'
    RETURNING role_name, value INTO pending_role, nonce;
    IF nonce IS NULL OR pending_role IS DISTINCT FROM v_role OR p_proof IS NULL
       OR p_proof !~* '^[0-9a-f]{64}$' THEN
        RETURN NULL;
    END IF;
    SELECT zelta.zelta_role_keys(r.password_hash) INTO keys
    FROM zelta.zelta_role r WHERE r.role_name = v_role;
    IF keys IS NULL THEN
        RETURN NULL;
    END IF;
    stored_key := substring(keys FROM 1 FOR 32);
    message := convert_to('zelta-role,r=' || nonce, 'UTF8');
    actual := sha256(zelta.zelta_xor(decode(p_proof, 'hex'), zelta.zelta_hmac(stored_key, message)));
    -- Every byte compared, so the time says nothing about where they differ.
    FOR i IN 0 .. 31 LOOP
        diff := diff | (get_byte(actual, i) # get_byte(stored_key, i));
    END LOOP;
    IF diff <> 0 THEN
        RETURN NULL;
    END IF;
    DELETE FROM pg_temp.zelta_role_session WHERE kind = 'enabled';
    INSERT INTO pg_temp.zelta_role_session (kind, role_name) VALUES ('enabled', v_role);
    RETURN encode(zelta.zelta_hmac(substring(keys FROM 33 FOR 32), message), 'hex');
END
$$;

-- Setting a password (the database owner's), first step: a one-time key
-- (hexadecimal) that masks the verifier on its way here.
CREATE OR REPLACE FUNCTION zelta.zelta_role_key(p_role text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_role text := zelta.zelta_object_name(p_role);
    key text;
BEGIN
    IF v_role = '' THEN
        RAISE EXCEPTION 'ORA-01937: missing or invalid role name';
    END IF;
    PERFORM zelta.zelta_role_session_ready();
    DELETE FROM pg_temp.zelta_role_session WHERE kind = 'key';
    key := encode(zelta.zelta_random_bytes(), 'hex');
    INSERT INTO pg_temp.zelta_role_session (kind, role_name, value) VALUES ('key', v_role, key);
    RETURN key;
END
$$;

-- Second step: the salt and iteration count the client chose and its
-- StoredKey and ServerKey, each masked with HMAC(key, 'StoredKey') and
-- HMAC(key, 'ServerKey'). Stores them (making the role if needed) and
-- answers true; values that are not what a client derives answer false.
-- Either way the key is used up.
CREATE OR REPLACE FUNCTION zelta.zelta_set_role_verifier(
    p_role text, p_iterations text, p_salt text, p_stored_key text, p_server_key text)
RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_role text := zelta.zelta_object_name(p_role);
    pending_role text;
    key bytea;
    key_text text;
BEGIN
    IF v_role = '' THEN
        RAISE EXCEPTION 'ORA-01937: missing or invalid role name';
    END IF;
    PERFORM zelta.zelta_role_session_ready();
    DELETE FROM pg_temp.zelta_role_session WHERE kind = 'key'
    RETURNING role_name, value INTO pending_role, key_text;
    IF key_text IS NULL OR pending_role IS DISTINCT FROM v_role
       OR coalesce(p_iterations, '') !~ '^[0-9]{1,7}$'
       OR coalesce(p_salt, '') !~* '^([0-9a-f]{2}){1,32}$'
       OR coalesce(p_stored_key, '') !~* '^[0-9a-f]{64}$'
       OR coalesce(p_server_key, '') !~* '^[0-9a-f]{64}$' THEN
        RETURN false;
    END IF;
    IF p_iterations::integer <= 0 THEN
        RETURN false;
    END IF;
    key := decode(key_text, 'hex');
    INSERT INTO zelta.zelta_role (role_name, password_salt, password_hash, hash_iterations)
    VALUES (v_role, lower(p_salt),
            encode(zelta.zelta_xor(decode(p_stored_key, 'hex'),
                                   zelta.zelta_hmac(key, convert_to('StoredKey', 'UTF8')))
                   || zelta.zelta_xor(decode(p_server_key, 'hex'),
                                      zelta.zelta_hmac(key, convert_to('ServerKey', 'UTF8'))),
                   'hex'),
            p_iterations::integer)
    ON CONFLICT ON CONSTRAINT zelta_role_pkey DO UPDATE
        SET password_salt = excluded.password_salt,
            password_hash = excluded.password_hash,
            hash_iterations = excluded.hash_iterations;
    RETURN true;
END
$$;

-- The role enabled in this session by a proof, or null.
CREATE OR REPLACE FUNCTION zelta.zelta_enabled_role() RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF NOT zelta.zelta_role_session_is_ours() THEN
        RETURN NULL;
    END IF;
    RETURN (SELECT role_name FROM pg_temp.zelta_role_session WHERE kind = 'enabled');
END
$$;

-- What the row policies of the module's tables ask (90_grants.sql): a session
-- reaches their rows only with ZELTA_USER enabled by its password.
CREATE OR REPLACE FUNCTION zelta.zelta_role_gate() RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF zelta.zelta_enabled_role() IS DISTINCT FROM 'ZELTA_USER' THEN
        RAISE EXCEPTION 'ORA-01031: insufficient privileges (role ZELTA_USER not enabled)';
    END IF;
    RETURN true;
END
$$;

-- The embedded server's name of the same function.
CREATE OR REPLACE FUNCTION zelta.zelta_server_enabled_role() RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT zelta.zelta_enabled_role()
$$;
