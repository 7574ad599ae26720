/* A program built against the installed library: starts a session, reads,
 * validates and adds an alias, commits and saves; then, on the installed
 * sample, stores an abstract account and an abstract gateway and limits an
 * interface's outgoing bandwidth, to see which platform entries the library
 * called.
 *
 * usage: consumer OUTPUT.xml [appliance]
 * Without "appliance" the installed stand-ins answer: secrets are stored as
 * given and a fixed link speed is unknown. With it the install test's
 * appliance platform (appliance_platform.c) answers: secrets are stored
 * "+A[" reversed "]", and a 100MF port runs at 100 Mbit/s.
 * CONSUMER_CATALOGUE_DIR comes from the package metadata (pkg-config or the
 * CMake package). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mgmtapi/mgmtapi.h>

#ifndef CONSUMER_CATALOGUE_DIR
#error "CONSUMER_CATALOGUE_DIR must name the installed catalogue directory"
#endif

static const char config[] =
    "<profile><for-version>12.5.4</for-version><system-parameters/>"
    "<alias-list><alias><name>web-servers</name><description>Web</description>"
    "<property>0</property><alias-member-list/></alias></alias-list></profile>";

static int fail(const char *what, int result) {
    fprintf(stderr, "consumer: %s -> %d\n", what, result);
    for (const mgmt_err *e = mgmtapi_get_errs(0); e != NULL; e = e->next)
        fprintf(stderr, "  [%d] %s\n", e->code, e->text);
    mgmtapi_close(0);
    return 1;
}

/* 1 when the list holds an entry of catalogue message `number`. */
static int has_catalogue_entry(int number) {
    for (const mgmt_err *e = mgmtapi_get_errs(0); e != NULL; e = e->next)
        if (e->code == number && e->line == 0) return 1;
    return 0;
}

/* The whole text of a file, or NULL. */
static char *read_file(const char *path) {
    FILE *f = fopen(path, "rb");
    if (f == NULL) return NULL;
    char *text = NULL;
    if (fseek(f, 0, SEEK_END) == 0) {
        long size = ftell(f);
        if (size >= 0 && fseek(f, 0, SEEK_SET) == 0 && (text = malloc((size_t)size + 1)) != NULL) {
            size_t n = fread(text, 1, (size_t)size, f);
            text[n] = '\0';
        }
    }
    fclose(f);
    return text;
}

static int file_contains(const char *path, const char *needle) {
    char *text = read_file(path);
    int found = text != NULL && strstr(text, needle) != NULL;
    free(text);
    return found;
}

/* 1 when the text the library answers for `xpath` holds `needle`. */
static int answer_contains(const char *xpath, const char *needle) {
    char *answer = mgmtapi_get(0, xpath);
    int found = answer != NULL && strstr(answer, needle) != NULL;
    mgmtapi_free(answer);
    return found;
}

/* The Trusted port at a fixed 100 Mbit/s, full duplex, with an outgoing
 * bandwidth limit of `limit` kbit/s. */
static int limit_trusted(const char *limit) {
    char fragment[1024];
    snprintf(fragment, sizeof fragment,
             "<interface><name>Trusted</name><property>0</property><if-item-list><item><item-type>1</item-type>"
             "<physical-if><if-num>1</if-num><if-dev-name>eth1</if-dev-name><if-property>1</if-property>"
             "<enabled>1</enabled><ip>10.0.1.1</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu>"
             "<auto-negotiation>0</auto-negotiation><link-speed>100</link-speed><full-duplex>1</full-duplex>"
             "<qos><max-link-bandwidth>%s</max-link-bandwidth><qos-marking><marking-field>0</marking-field>"
             "<marking-method><marking-type>0</marking-type></marking-method><priority-method>0</priority-method>"
             "</qos-marking></qos></physical-if></item></if-item-list></interface>",
             limit);
    return mgmtapi_update(0, "/profile/interface-list/interface[name='Trusted']", fragment);
}

static const char account[] =
    "<abs-account><id>alice</id><password>Pa55-w0rd</password><idle-timeout>7200</idle-timeout>"
    "<session-timeout>0</session-timeout><role-list><role>end user</role></role-list></abs-account>";

static const char gateway[] =
    "<abs-ike-policy-group><name>gw1</name><description>office</description><auth-method>1</auth-method>"
    "<psk>gw-secret</psk><keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max>"
    "<dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric>"
    "<auto-start>1</auto-start><ike-policy-list><ike-policy><name>x</name><version>1</version>"
    "<peer-addr>203.0.113.7</peer-addr><ike-action>x</ike-action><peer-auth><peer-auth-mask>1</peer-auth-mask>"
    "<ip-addr>203.0.113.7</ip-addr></peer-auth><local-cert><local-id-type>1</local-id-type>"
    "<local-id-data>198.51.100.1</local-id-data><local-if>Any-External</local-if></local-cert>"
    "<keep-alive-interval>10</keep-alive-interval><keep-alive-max>2</keep-alive-max><dpd-enabled>1</dpd-enabled>"
    "<dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric><vpn-type>1</vpn-type>"
    "<auto-start>1</auto-start></ike-policy></ike-policy-list><ike-action><name>gw1-P1</name><mode>0</mode>"
    "<nat-t-config><nat-t-enabled>1</nat-t-enabled><nat-t-keep-alive>20</nat-t-keep-alive>"
    "<nat-t-from-port>4500</nat-t-from-port><nat-t-to-port>4500</nat-t-to-port>"
    "<nat-t-udp-checksum-enabled>0</nat-t-udp-checksum-enabled></nat-t-config><pfs>0</pfs><xauth>1</xauth>"
    "<ike-transform><member><auth-method>1</auth-method><dh-group>14</dh-group><encryp-algm>7</encryp-algm>"
    "<auth-algm>4</auth-algm><lifetime>8</lifetime><life-length>0</life-length></member></ike-transform>"
    "</ike-action></abs-ike-policy-group>";

/* The platform's part, on the installed sample: what is stored and read
 * back, and which bandwidth is refused, tell whose entries answered. */
static int platform_checks(int appliance, const char *output) {
    char *sample = read_file(CONSUMER_CATALOGUE_DIR "/examples/sample-config.xml");
    if (sample == NULL) return fail("read the installed sample", -1);
    int r = mgmtapi_init(0, sample, CONSUMER_CATALOGUE_DIR);
    free(sample);
    if (r != MGMTAPI_OK) return fail("start a session on the installed sample", r);

    /* An account password is stored in the platform's encoding; the read
       answers the stored form, which is never decoded. Without the
       appliance's encoding the account is refused: a password is never
       stored as given. */
    r = mgmtapi_add(0, "/profile/abs-account-list", account, MGMTAPI_LAST_POSITION);
    if (appliance) {
        const char *stored_password = "<password>+A[dr0w-55aP]</password>";
        if (r != MGMTAPI_OK) return fail("add an abstract account", r);
        if (!answer_contains("/profile/account-list/account[id='alice']/password", stored_password))
            return fail("the account's password is not in the platform's stored form", -1);
        if (!answer_contains("/profile/abs-account-list/abs-account[id='alice']", stored_password))
            return fail("the abstract account does not read back its stored password", -1);
    } else if (r == MGMTAPI_OK || answer_contains("/profile/account-list/account[id='alice']", "<id>alice</id>")) {
        return fail("an account was stored without the platform's password encoding", -1);
    }

    /* A gateway's key is stored enciphered and read back in clear. */
    const char *stored_key = appliance ? "<psk>+A[terces-wg]</psk>" : "<psk>gw-secret</psk>";
    r = mgmtapi_add(0, "/profile/abs-ike-policy-group-list", gateway, MGMTAPI_LAST_POSITION);
    if (r != MGMTAPI_OK) return fail("add an abstract gateway", r);
    if (!answer_contains("/profile/ike-policy-list/ike-policy[name='gw1']/local-cert/psk", stored_key))
        return fail("the gateway's key is not in the cipher's stored form", -1);
    if (!answer_contains("/profile/abs-ike-policy-group-list/abs-ike-policy-group[name='gw1']",
                         "<psk>gw-secret</psk>"))
        return fail("the abstract gateway does not read its key back in clear", -1);

    /* The port's speed is the platform's: beyond it a limit is refused;
       without an answer nothing is compared. */
    r = limit_trusted("100001");
    if (appliance && (r != MGMTAPI_FAILED || !has_catalogue_entry(304)))
        return fail("a limit beyond the answered link speed", r);
    if (!appliance && r != MGMTAPI_OK) return fail("a limit with the link speed unknown", r);
    mgmtapi_free_errs(0);
    r = limit_trusted("100000");
    if (r != MGMTAPI_OK) return fail("a limit within the link speed", r);

    r = mgmtapi_commit(0);
    if (r != MGMTAPI_OK) return fail("commit the platform's objects", r);
    r = mgmtapi_save_file(0, output, 0);
    if (r != MGMTAPI_OK) return fail("save the platform's objects", r);
    mgmtapi_close(0);
    if (!file_contains(output, stored_key) || (appliance && file_contains(output, "gw-secret"))) {
        fprintf(stderr, "consumer: the saved file does not hold the key in the cipher's stored form\n");
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    int appliance = argc == 3 && strcmp(argv[2], "appliance") == 0;
    if (argc != 2 && !appliance) {
        fprintf(stderr, "usage: %s OUTPUT.xml [appliance]\n", argv[0]);
        return 2;
    }
    int r = mgmtapi_init(0, config, CONSUMER_CATALOGUE_DIR);
    if (r != MGMTAPI_OK) return fail("start session", r);

    char *aliases = mgmtapi_get(0, "/profile/alias-list");
    int found = aliases != NULL && strstr(aliases, "<name>web-servers</name>") != NULL;
    mgmtapi_free(aliases);
    if (!found) return fail("read /profile/alias-list", -1);

    /* The installed schemas are in use: a 64-character name breaks them. */
    r = mgmtapi_validate(0, "/profile/alias-list",
                         "<alias><name>0123456789012345678901234567890123456789012345678901234567890123"
                         "</name><alias-member-list/></alias>");
    if (r != MGMTAPI_SCHEMA_ERRORS) return fail("validate an over-long alias name", r);

    /* The installed catalogue is in use: a refused second alias of a name
       carries its text. */
    r = mgmtapi_add(0, "/profile/alias-list",
                    "<alias><name>web-servers</name><property>0</property><alias-member-list/></alias>",
                    MGMTAPI_LAST_POSITION);
    if (r != MGMTAPI_FAILED || !has_catalogue_entry(71)) return fail("add a second alias web-servers", r);
    mgmtapi_free_errs(0);

    r = mgmtapi_add(0, "/profile/alias-list",
                    "<alias><name>mail-servers</name><description>Mail relays</description>"
                    "<property>0</property><alias-member-list/></alias>",
                    MGMTAPI_LAST_POSITION);
    if (r != MGMTAPI_OK) return fail("add alias mail-servers", r);
    r = mgmtapi_commit(0);
    if (r != MGMTAPI_OK) return fail("commit", r);
    r = mgmtapi_save_file(0, argv[1], 0);
    if (r != MGMTAPI_OK) return fail("save", r);
    mgmtapi_close(0);

    if (!file_contains(argv[1], "<name>mail-servers</name>")) {
        fprintf(stderr, "consumer: the saved file lacks the added alias\n");
        return 1;
    }
    /* The second file holds the platform's objects. */
    char platform_output[4096];
    snprintf(platform_output, sizeof platform_output, "%s.platform.xml", argv[1]);
    if (platform_checks(appliance, platform_output) != 0) return 1;
    printf("consumer: started, read, validated, added, committed and saved%s\n",
           appliance ? " with the appliance's platform" : "");
    return 0;
}
