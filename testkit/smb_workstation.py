#!/usr/bin/python3
# Plays a practice workstation against the tests' Samba server: opens one file of the share with the access and
# share mode a Windows program asks for and takes byte-range locks on it, as the main program does through SMB2.
#
#   smb_workstation.py PORT SHARE FILE ACCESS SHARING [lock|try|shared:START:LENGTH ...] [hold]
#
# ACCESS is "read" or "readwrite"; SHARING is what others may still do: "none", "read", "write" or "all".
# "lock" waits nothing and fails at once where another holds a byte, "try" reports that and goes on, "shared" takes
# a read lock. START and LENGTH are hexadecimal. Each step prints one line: "opened", "locked START",
# "refused START STATUS"; "ready" follows the last. With "hold" the file stays open, and its locks held, until the
# program is ended (a termination signal closes it first). A failure prints "failed STATUS" and exits 1.
import signal
import sys

from impacket import smb3structs as s
from impacket.smb3 import SessionError
from impacket.smbconnection import SMBConnection

ACCESS = {
    "read": s.FILE_READ_DATA | s.FILE_READ_ATTRIBUTES | s.READ_CONTROL | s.SYNCHRONIZE,
    "readwrite": s.FILE_READ_DATA | s.FILE_WRITE_DATA | s.FILE_APPEND_DATA | s.FILE_READ_ATTRIBUTES
    | s.FILE_WRITE_ATTRIBUTES | s.READ_CONTROL | s.SYNCHRONIZE,
}
SHARING = {
    "none": 0,
    "read": s.FILE_SHARE_READ,
    "write": s.FILE_SHARE_WRITE,
    "all": s.FILE_SHARE_READ | s.FILE_SHARE_WRITE | s.FILE_SHARE_DELETE,
}


def say(line):
    print(line, flush=True)


def lock(smb, tree, handle, start, length, flags):
    element = s.SMB2_LOCK_ELEMENT()
    element["Offset"] = start
    element["Length"] = length
    element["Flags"] = flags | s.SMB2_LOCKFLAG_FAIL_IMMEDIATELY
    request = s.SMB2Lock()
    request["FileID"] = handle
    request["LockCount"] = 1
    request["Locks"] = element.getData()
    packet = smb.SMB_PACKET()
    packet["Command"] = s.SMB2_LOCK
    packet["TreeID"] = tree
    packet["Data"] = request
    answer = smb.recvSMB(smb.sendSMB(packet))
    if not answer.isValidAnswer(0):
        raise SessionError(answer["Status"], answer)


def status_name(error):
    return "0x%08X" % (error.get_error_code() & 0xFFFFFFFF)


def main(port, share, name, access, sharing, *steps):
    hold = steps[-1:] == ("hold",)
    if hold:
        steps = steps[:-1]
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    connection = SMBConnection("127.0.0.1", "127.0.0.1", sess_port=int(port), timeout=60)
    connection.login("", "")
    smb = connection.getSMBServer()
    tree = connection.connectTree(share)
    handle = None
    try:
        handle = smb.create(tree, name, ACCESS[access], SHARING[sharing], s.FILE_NON_DIRECTORY_FILE, s.FILE_OPEN, 0)
        say("opened")
        for step in steps:
            kind, start, length = step.split(":")
            flags = s.SMB2_LOCKFLAG_SHARED_LOCK if kind == "shared" else s.SMB2_LOCKFLAG_EXCLUSIVE_LOCK
            try:
                lock(smb, tree, handle, int(start, 16), int(length, 16), flags)
                say("locked " + start)
            except SessionError as error:
                if kind != "try":
                    raise
                say("refused %s %s" % (start, status_name(error)))
        say("ready")
        if hold:
            signal.pause()
    except SessionError as error:
        say("failed " + status_name(error))
        return 1
    finally:
        if handle is not None:
            smb.close(tree, handle)
        connection.logoff()
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
