/* A TCG plugin for qemu-arm that counts the guest instructions executed.
 *
 *   qemu-arm -plugin libinsn_count.so[,outfile=FILE][,profile=FILE] PROGRAM ...
 *
 * At exit it writes "instructions: N" to FILE (to standard error when not
 * given). With profile=FILE it also writes one line per translated
 * block, "ADDRESS EXECUTIONS INSTRUCTIONS", for attributing the count to
 * functions with the program's symbol table.
 *
 * qemu's plugin header is not packaged, so the few declarations of its stable
 * C interface (version 1) that this plugin uses are written out here. */
#include <inttypes.h>
#include <pthread.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define QEMU_PLUGIN_EXPORT __attribute__((visibility("default")))

typedef uint64_t qemu_plugin_id_t;
typedef struct {
    const char *target_name;
    struct {
        int min;
        int cur;
    } version;
    bool system_emulation;
    union {
        struct {
            int smp_vcpus;
            int max_vcpus;
        } system;
    };
} qemu_info_t;

struct qemu_plugin_tb;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void *userdata);
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *tb, enum qemu_plugin_op op,
                                              void *ptr, uint64_t imm);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb *tb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb,
                                    void *userdata);
void qemu_plugin_outs(const char *string);

QEMU_PLUGIN_EXPORT int qemu_plugin_version = 1;

/* One record per translated block; a block translated again (after a flush)
 * gets a record of its own, which the profile reader adds up. Records are
 * never freed: qemu keeps pointers to their counters in the generated code. */
struct block {
    uint64_t executions;
    uint64_t address;
    uint64_t instructions;
    struct block *next;
};

static struct block *blocks;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static uint64_t total; /* instructions, added inline at each block's entry */
static char *outfile;
static char *profile;

static void translated(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
    (void)id;
    const uint64_t n = qemu_plugin_tb_n_insns(tb);
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &total, n);
    if (!profile) return;
    struct block *b = calloc(1, sizeof *b);
    if (!b) return;
    b->address = qemu_plugin_tb_vaddr(tb);
    b->instructions = n;
    pthread_mutex_lock(&lock);
    b->next = blocks;
    blocks = b;
    pthread_mutex_unlock(&lock);
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &b->executions, 1);
}

static void finished(qemu_plugin_id_t id, void *userdata) {
    (void)id;
    (void)userdata;
    char line[64];
    snprintf(line, sizeof line, "instructions: %" PRIu64 "\n", total);
    if (outfile) {
        FILE *f = fopen(outfile, "w");
        if (f) {
            fputs(line, f);
            fclose(f);
        } else {
            qemu_plugin_outs("insn_count: cannot write the output file\n");
            qemu_plugin_outs(line);
        }
    } else {
        /* qemu_plugin_outs writes to qemu's log, which is off without -d plugin. */
        fputs(line, stderr);
    }
    if (profile) {
        FILE *f = fopen(profile, "w");
        if (!f) {
            qemu_plugin_outs("insn_count: cannot write the profile\n");
            return;
        }
        for (struct block *b = blocks; b; b = b->next)
            if (b->executions)
                fprintf(f, "%" PRIx64 " %" PRIu64 " %" PRIu64 "\n", b->address, b->executions,
                        b->instructions);
        fclose(f);
    }
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc,
                                           char **argv) {
    (void)info;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "outfile=", 8) == 0) {
            outfile = strdup(argv[i] + 8);
        } else if (strncmp(argv[i], "profile=", 8) == 0) {
            profile = strdup(argv[i] + 8);
        } else {
            fprintf(stderr, "insn_count: unknown argument %s\n", argv[i]);
            return -1;
        }
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_atexit_cb(id, finished, NULL);
    return 0;
}
