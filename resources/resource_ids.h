// Numbers of the bitmap resources, shared by the resource script and the program, and of the
// program's icon, which only the Windows shell reads.
// The sounds are named by strings (IDW_FADEIN, IDW_SPRAY, IDW_FADEOUT) and
// must stay undefined here, or the resource compiler would number them.
#ifndef ZORBATIK_RESOURCE_IDS_H
#define ZORBATIK_RESOURCE_IDS_H

#define IDB_CAN_MASK 117
#define IDB_NOZZLE_32 124
#define IDB_NOZZLE_19 125
#define IDB_CAN_OUTLINED 126
#define IDB_CAN_PLAIN 127
#define IDB_NOZZLE_13 146
#define IDB_NOZZLE_25 147
#define IDI_ZORBATIK 1

#endif
