#!/usr/bin/env python3
"""Consistency checker for camera definition documents.

    check_camdef.py                  check CamDef170.xml and CamDef171.xml beside this
                                     script, and the differences between them
    check_camdef.py FILE...          check each document on its own (e.g. a CamDef.xml)

Exit status 0 when every check passes, 1 otherwise. Standard library only.
"""
import os
import sys
import xml.etree.ElementTree as ET

PARTS = ("address", "mask", "shift", "cmd", "ws", "poll", "page", "seq",
         "min", "max", "fMin", "fMax", "fStep")
CMD_MAX = 19        # console mnemonic field: 19 characters and a terminator
NODE_PATH_MAX = 54  # node path field: 54 characters and a terminator

# Address ranges of each group; the root's single registers sit at fixed places.
GROUP_RANGES = {
    "TopLevelRegs": [(0x6000, 0x60B4)],
    "MFG_Space": [(0x7004, 0x70F8)],
    "AFE_Regs": [(0x0000, 0x0018)],
    "PreProcessRegs": [(0x0100, 0x02A4), (0x05B0, 0x05B0)],
    "DSP_Regs": [(0x0300, 0x0410), (0x015C, 0x015C)],
    "CCD_TimingRegs": [(0x0500, 0x05B8), (0x6030, 0x6030)],
}
ROOT_REGISTERS = {"Ping": 0x600C, "Flash_img_val": 0x0600, "BaudRates": 0x0604,
                  "Cam_Nom_Speed": 0x0608, "SDI_Format_Sel": 0x060C, "Overlay_Reg": 0x0610}
ROOT_ORDER = ["CameraType", "Ping", "Domain", "LinkGain", "LinkOffset", "TopLevelRegs",
              "MFG_Space", "AFE_Regs", "PreProcessRegs", "DSP_Regs", "CCD_TimingRegs",
              "Flash_img_val", "BaudRates", "Cam_Nom_Speed"]
SDI_ROOT_EXTRA = ["SDI_Format_Sel", "Overlay_Reg"]

# Registers the program addresses by name: path -> (address, mask, shift, cmd).
NAMED = {
    "TopLevelRegs/BootFrom": (0x6000, 0x0F, 0, "boot"),
    "TopLevelRegs/FW_MajorVer": (0x6004, 0xFFFFFFFF, 0, "fwMj"),
    "TopLevelRegs/FW_MinorVer": (0x6008, 0xFFFFFFFF, 0, "fwMn"),
    "Ping": (0x600C, 0xFFFFFFFF, 0, "ping"),
    "TopLevelRegs/TemperatureStatus": (0x6010, 0x3FF, 0, "gts"),
    "TopLevelRegs/SUPERVISOR_MODE": (0x6014, 0xFFFFFFFF, 0, "SUP_VIS"),
    "TopLevelRegs/DPC_TEST": (0x6018, 0x1, 0, "dpm"),
    "TopLevelRegs/SoftReset": (0x601C, 0x1, 0, "softReset"),
    "CCD_TimingRegs/Trigger/SoftwareTrig": (0x6030, 0x01, 0, "SoftTrig"),
    "TopLevelRegs/ParamFlashControl": (0x6040, 0xFFFFFFFF, 0, "ParamFC"),
    "TopLevelRegs/ParamFlashData": (0x6044, 0xFFFFFFFF, 0, "ParamFD"),
    "TopLevelRegs/ParamFlashStatus": (0x6048, 0xFFFFFFFF, 0, "Param_Status"),
    "TopLevelRegs/EPCS_FlashControl": (0x6050, 0xFFFFFFFF, 0, "FW_FC"),
    "TopLevelRegs/EPCS_FlashData": (0x6054, 0xFFFFFFFF, 0, "FW_FD"),
    "TopLevelRegs/EPCS_FlashStatus": (0x6058, 0xFFFFFFFF, 0, "FW_Status"),
    "TopLevelRegs/RU_Config": (0x605C, 0xFF, 0, "ParamFD"),
    "TopLevelRegs/LoadFromFactory": (0x6060, 0xFF, 0, "lff"),
    "TopLevelRegs/LoadFromU1": (0x6064, 0xFF, 0, "lfu 1"),
    "TopLevelRegs/LoadFromU2": (0x6068, 0xFF, 0, "lfu 2"),
    "TopLevelRegs/LoadDefaultAFE": (0x606C, 0xFF, 0, "LdDefVA"),
    "TopLevelRegs/SaveToFactory": (0x6070, 0xFF, 0, "stf"),
    "TopLevelRegs/SaveToU1": (0x6074, 0xFF, 0, "stu 1"),
    "TopLevelRegs/SaveToU2": (0x6078, 0xFF, 0, "stu 2"),
    "TopLevelRegs/SaveToMFG": (0x607C, 0xFF, 0, "smd"),
    "TopLevelRegs/Resolution/Width_Min": (0x6080, 0xFFFF, 0, "gWN"),
    "TopLevelRegs/Resolution/Width_Max": (0x6080, 0xFFFF, 16, "gWM"),
    "TopLevelRegs/Resolution/Height_Min": (0x6084, 0xFFFF, 0, "gHN"),
    "TopLevelRegs/Resolution/Height_Max": (0x6084, 0xFFFF, 16, "gHM"),
    "TopLevelRegs/CameraExposure": (0x609C, 0xFFFFFF, 0, "gce"),
    "TopLevelRegs/CurFrameTime": (0x60A0, 0xFFFFFF, 0, "gcft"),
    "TopLevelRegs/LVAL_SIZE": (0x60A4, 0xFFFFFFFF, 0, "LVAL"),
    "TopLevelRegs/FVAL_SIZE": (0x60A8, 0xFFFFFFFF, 0, "FVAL"),
    "TopLevelRegs/CurWidth": (0x60B0, 0xFFFF, 0, "CISW"),
    "TopLevelRegs/CurHeight": (0x60B0, 0xFFFF, 16, "CISH"),
    "MFG_Space/CameraType/XXX": (0x702C, 0xFFFFFFFF, 0, "name1"),
    "MFG_Space/CameraType/YYY": (0x7030, 0xFFFFFFFF, 0, "name2"),
    "MFG_Space/CameraType/ZZZ": (0x7034, 0xFFFFFFFF, 0, "name3"),
    "MFG_Space/CameraType/ABC": (0x7038, 0xFFFFFFFF, 0, "name4"),
}
# The SDI document has no Trigger group, so its software trigger is absent there.
STANDARD_ONLY = {"CCD_TimingRegs/Trigger/SoftwareTrig"}
# The one mnemonic that two registers share.
SHARED_CMDS = {"ParamFD": {"TopLevelRegs/ParamFlashData", "TopLevelRegs/RU_Config"}}
# The one writable register that holds two fields (the write path merges them).
MERGED_WRITES = {frozenset({"CCD_TimingRegs/Trigger/TrigStrobeControl",
                            "CCD_TimingRegs/Trigger/TrigStrobeControl2"})}
# Address the register file format uses as a marker; no element may claim it.
RESERVED = {0x6034}

# Paths the program resolves against each group (relative to the node given first).
# Each entry: (context, path, what the node must be) with
#   "param": a parameter element; "node": any element; "text": an element with text.
CONTRACT = [
    ("AFE_Regs/Analog", "PreAmpGain", "param"),
    ("AFE_Regs/Analog", "PreAmpGain2", "param"),
    ("AFE_Regs/Analog", "GainLimits/min", "text"), ("AFE_Regs/Analog", "GainLimits/max", "text"),
    ("AFE_Regs/Analog", "GainLimits/fMin", "text"), ("AFE_Regs/Analog", "GainLimits/fMax", "text"),
    ("AFE_Regs/Analog", "GainLimits/fStep", "text"),
    ("AFE_Regs/Analog", "OffsetLimits/min", "text"), ("AFE_Regs/Analog", "OffsetLimits/max", "text"),
    ("AFE_Regs/Analog", "GainChannel[@id='1']", "param"), ("AFE_Regs/Analog", "GainChannel[@id='2']", "param"),
    ("AFE_Regs/Analog", "OffsetChannel[@id='1']", "param"), ("AFE_Regs/Analog", "OffsetChannel[@id='2']", "param"),
    ("PreProcessRegs/Digital", "GainLimits/fStep", "text"), ("PreProcessRegs/Digital", "GainLimits/fMin", "text"),
    ("PreProcessRegs/Digital", "GainLimits/fMax", "text"),
    ("PreProcessRegs/Digital", "OffsetLimits/fStep", "text"),
    ("PreProcessRegs/Digital", "GainChannel[@id='1']", "param"),
    ("PreProcessRegs/Digital", "OffsetChannel[@id='1']", "param"),
    ("PreProcessRegs", "DataFormat", "param"),
    ("PreProcessRegs", "DataFormat/min", "text"), ("PreProcessRegs", "DataFormat/max", "text"),
    ("PreProcessRegs", "DataFormat/Tap_1/val", "node"), ("PreProcessRegs", "DataFormat/Tap_2/val", "node"),
    ("PreProcessRegs", "DataFormat/Tap_4/val", "node"),
    ("PreProcessRegs", "Test/TestMode", "param"), ("PreProcessRegs", "Test/HV_Lines/Lines", "param"),
    ("PreProcessRegs", "XHair", "param"), ("PreProcessRegs", "LineBrightness", "param"),
    ("PreProcessRegs", "Lines/Vertical/Line1st", "param"), ("PreProcessRegs", "Lines/Vertical/Line2nd", "param"),
    ("PreProcessRegs", "Lines/Horizontal/Line1st", "param"), ("PreProcessRegs", "Lines/Horizontal/Line2nd", "param"),
    ("PreProcessRegs", "LUT", "param"), ("PreProcessRegs", "LUT_Enable", "param"),
    ("PreProcessRegs", "LumLevel", "param"),
    ("PreProcessRegs", "AreaControl/Horizontal/Size", "param"), ("PreProcessRegs", "AreaControl/Horizontal/Offset", "param"),
    ("PreProcessRegs", "AreaControl/Vertical/Size", "param"), ("PreProcessRegs", "AreaControl/Vertical/Offset", "param"),
    ("TopLevelRegs", "CurFrameTime/min", "text"), ("TopLevelRegs", "CurFrameTime/max", "text"),
    ("DSP_Regs", "WB_Red/mask", "text"), ("DSP_Regs", "WB_Green/mask", "text"), ("DSP_Regs", "WB_Blue/mask", "text"),
    ("CCD_TimingRegs", "Exposure/Control", "param"), ("CCD_TimingRegs", "Exposure/Duration", "param"),
    ("CCD_TimingRegs", "FrameTimeEnable", "param"), ("CCD_TimingRegs", "FrameTime", "param"),
    ("CCD_TimingRegs", "StrobeControl/Pos1Enable", "param"), ("CCD_TimingRegs", "StrobeControl/Pos2Enable", "param"),
    ("CCD_TimingRegs", "StrobeControl/Duration", "param"), ("CCD_TimingRegs", "StrobeControl/Duration2", "param"),
    ("CCD_TimingRegs", "StrobeControl/Position", "param"), ("CCD_TimingRegs", "StrobeControl/Position2", "param"),
    ("CCD_TimingRegs", "Input_Output/Output/Out1/Active/mask", "text"),
    ("CCD_TimingRegs", "Input_Output/Output/Out2/Active/mask", "text"),
    ("", "BaudRates", "param"), ("", "Flash_img_val", "param"), ("", "Cam_Nom_Speed", "param"),
]
CONTRACT_STANDARD = [
    ("PreProcessRegs", "Negative", "param"), ("PreProcessRegs", "KeepFPS", "param"),
    ("PreProcessRegs", "HorBin", "param"), ("DSP_Regs", "H_Mirror", "param"),
    ("CCD_TimingRegs", "VerBin", "param"), ("CCD_TimingRegs", "WindowMode", "param"),
    ("CCD_TimingRegs/Trigger", "TriggerType/val", "node"), ("CCD_TimingRegs/Trigger", "TriggerMode/val", "node"),
    ("CCD_TimingRegs/Trigger", "TriggerEdge/val", "node"), ("CCD_TimingRegs/Trigger", "TriggerOver/val", "node"),
    ("CCD_TimingRegs/Trigger", "Debounce/val", "node"), ("CCD_TimingRegs/Trigger", "SoftwareTrig", "param"),
    ("CCD_TimingRegs/Trigger", "FramesAccum", "param"), ("CCD_TimingRegs/Trigger", "PulseAccum", "param"),
    ("CCD_TimingRegs/Trigger", "TrigExpDelay", "param"), ("CCD_TimingRegs/Trigger", "TrigStrobeDelay", "param"),
    ("CCD_TimingRegs/Trigger", "TrigStrobeDuration", "param"),
    ("CCD_TimingRegs/Trigger", "TrigStrobeControl", "param"), ("CCD_TimingRegs/Trigger", "TrigStrobeControl2", "param"),
    ("CCD_TimingRegs/Pulse", "Granularity", "param"), ("CCD_TimingRegs/Pulse", "Width", "param"),
    ("CCD_TimingRegs/Pulse", "Period", "param"), ("CCD_TimingRegs/Pulse", "Frequency", "node"),
    ("CCD_TimingRegs/Pulse", "PulseNum", "param"), ("CCD_TimingRegs/Pulse", "PulseGeneratorState", "param"),
    ("CCD_TimingRegs", "LineTimeEnable", "param"), ("CCD_TimingRegs", "LineTime", "param"),
    ("CCD_TimingRegs", "LVAL_Sel", "param"), ("CCD_TimingRegs", "FVAL_Sel", "param"),
] + [("CCD_TimingRegs/Input_Output/" + io + "/" + line, part + "/mask", "text")
     for io, lines in (("Input", ("CC1", "CC2", "In1", "In2")), ("Output", ("Out1", "Out2", "CL")))
     for line in lines for part in ("Active", "Options")]
CONTRACT_SDI = [("", "SDI_Format_Sel", "param"), ("", "Overlay_Reg", "param")]


# ----------------------------------------------------------------------- helpers
def to_int(text):
    """Integer conversion with base detection: 0x hex, leading 0 octal, else decimal."""
    t = (text or "").strip()
    if not t:
        return 0
    sign = -1 if t[0] == "-" else 1
    if t[0] in "+-":
        t = t[1:]
    if len(t) > 1 and t[:2].lower() == "0x":
        return sign * int(t[2:], 16)
    if len(t) > 1 and t[0] == "0":
        return sign * int(t[1:], 8)
    return sign * int(t, 10)


def child_text(el, name):
    c = el.find(name)
    return None if c is None else (c.text or "").strip()


def is_param(el):
    return el.find("address") is not None


def path_of(stack):
    parts = []
    for el in stack:
        parts.append(el.tag + (f"[@id={el.get('id')}]" if el.get("id") is not None else ""))
    return "/".join(parts)


class Field:
    def __init__(self, el, path, rel, group):
        self.el, self.path, self.rel, self.group = el, path, rel, group
        self.address = to_int(child_text(el, "address"))
        self.mask = to_int(child_text(el, "mask"))
        self.shift = to_int(child_text(el, "shift"))
        self.cmd = child_text(el, "cmd") or ""
        self.ws = (child_text(el, "ws") or "") == "true"
        self.vals = [(to_int(v.get("id")), (v.text or "").strip()) for v in el.findall("val")]

    @property
    def bits(self):
        return self.mask << self.shift


class Doc:
    def __init__(self, path):
        self.file = path
        self.errors = []
        self.root = ET.parse(path).getroot()
        self.fields = []     # every parameter element
        self.elements = {}   # path -> element (every element)
        self._walk(self.root, [self.root])

    def _walk(self, el, stack):
        p = path_of(stack)
        if p in self.elements:
            self.err(f"{p}: two elements with the same path (XPath finds only the first)")
        self.elements[p] = el
        if is_param(el):
            group = stack[1].tag if len(stack) > 2 else ""
            rel = "/".join(path_of(stack).split("/")[1:])
            self.fields.append(Field(el, p, rel, group))
        for ch in el:
            if ch.tag in PARTS or ch.tag == "val":
                continue
            self._walk(ch, stack + [ch])

    def err(self, msg):
        self.errors.append(msg)

    def field(self, rel):
        for f in self.fields:
            if f.rel == rel:
                return f
        return None

    @property
    def sdi(self):
        return self.root.find("SDI_Format_Sel") is not None


# ------------------------------------------------------------- single document
def check_layout(d):
    if d.root.tag != "Camera":
        d.err(f"root element is <{d.root.tag}>, not <Camera>")
        return
    expected = ROOT_ORDER + (SDI_ROOT_EXTRA if d.sdi else [])
    got = [c.tag for c in d.root]
    if got != expected:
        d.err(f"children of Camera are {got}, expected {expected}")
    if (d.root.findtext("CameraType") or "").strip() != "TKA-V0707M-":
        d.err("Camera/CameraType text is not TKA-V0707M-")
    for name, value in (("Domain", "0"), ("LinkGain", "false"), ("LinkOffset", "false")):
        el = d.root.find(name)
        if el is None or el.get("default") != value or len(el) or dict(el.attrib).keys() != {"default"}:
            d.err(f"Camera/{name} must carry only default=\"{value}\"")


def check_parts(d):
    for f in d.fields:
        el = f.el
        for part in PARTS:
            if el.get(part) is not None:
                d.err(f"{f.path}: '{part}' is an attribute; it must be a child element")
            if len(el.findall(part)) > 1:
                d.err(f"{f.path}: '{part}' given twice")
        if el.find("default") is not None:
            d.err(f"{f.path}: 'default' is a child element; it must be an attribute")
        if el.get("default") is not None and el.get("enable") is not None:
            d.err(f"{f.path}: carries both default and enable")
        if child_text(el, "cmd") is None:
            d.err(f"{f.path}: no cmd")
        if child_text(el, "mask") is None:
            d.err(f"{f.path}: no mask")
        ws = child_text(el, "ws")
        if ws not in (None, "true", "false"):
            d.err(f"{f.path}: ws is '{ws}', not true/false")
        for part in ("address", "mask"):
            text = child_text(el, part) or ""
            if not text.lower().startswith("0x"):
                d.err(f"{f.path}: {part} '{text}' is not written in 0x hexadecimal")
    for name in ("TrigStrobeControl", "TrigStrobeControl2"):
        for el in d.root.iter(name):
            if el.get("enable") is None or el.get("default") is not None:
                d.err(f"{name}: must carry an 'enable' attribute and no 'default'")


def check_registers(d):
    for f in d.fields:
        if not 0 <= f.address <= 0xFFFF:
            d.err(f"{f.path}: address 0x{f.address:X} is not 16 bits")
        if f.address % 4:
            d.err(f"{f.path}: address 0x{f.address:04X} is not 4-byte aligned")
        if f.address in RESERVED:
            d.err(f"{f.path}: address 0x{f.address:04X} is reserved for the register file marker")
        if f.mask <= 0 or f.bits > 0xFFFFFFFF:
            d.err(f"{f.path}: mask 0x{f.mask:X} << {f.shift} does not fit 32 bits")
        if f.mask & (f.mask + 1):
            d.err(f"{f.path}: mask 0x{f.mask:X} is not a contiguous low field")
        if f.group in GROUP_RANGES:
            if not any(lo <= f.address <= hi for lo, hi in GROUP_RANGES[f.group]):
                d.err(f"{f.path}: address 0x{f.address:04X} outside the {f.group} range")
        elif f.group == "" and f.el.tag in ROOT_REGISTERS:
            if f.address != ROOT_REGISTERS[f.el.tag]:
                d.err(f"{f.path}: address 0x{f.address:04X}, expected 0x{ROOT_REGISTERS[f.el.tag]:04X}")
        else:
            d.err(f"{f.path}: register outside every known group")

    by_addr = {}
    for f in d.fields:
        by_addr.setdefault(f.address, []).append(f)
    for addr, fs in sorted(by_addr.items()):
        for i, a in enumerate(fs):
            for b in fs[i + 1:]:
                if a.bits & b.bits:
                    d.err(f"0x{addr:04X}: {a.rel} and {b.rel} overlap (bits 0x{a.bits & b.bits:08X})")
        if len(fs) > 1:
            if len({f.ws for f in fs}) > 1:
                d.err(f"0x{addr:04X}: workspace and non-workspace fields share the register "
                      f"({', '.join(f.rel for f in fs)}); loading a register file would clear some")
            elif fs[0].ws and frozenset(f.rel for f in fs) not in MERGED_WRITES:
                d.err(f"0x{addr:04X}: writable fields {', '.join(f.rel for f in fs)} share a register; "
                      "writing one clears the others")


def check_values(d):
    for f in d.fields:
        el = f.el
        bits_free = f.mask
        signed = f.el.tag == "DataShift"
        if signed:
            bits_free = f.mask >> 1  # sign bit on top, magnitude below

        def fits(v):
            return -bits_free <= v <= bits_free if signed else 0 <= v <= f.mask

        ids = [i for i, _ in f.vals]
        # A list of single bits (overlays) labels a bit set: any combination is a value.
        bitset = len(ids) > 2 and all(i > 0 and not i & (i - 1) for i in ids)
        if len(ids) != len(set(ids)):
            d.err(f"{f.path}: duplicate val ids")
        for i, text in f.vals:
            if not text:
                d.err(f"{f.path}: val {i} has no label")
            if not fits(i):
                d.err(f"{f.path}: val id {i} does not fit mask 0x{f.mask:X}")
        if f.vals and len(f.path) > NODE_PATH_MAX:
            d.err(f"{f.path}: path of a value list is {len(f.path)} characters (max {NODE_PATH_MAX})")
        lo = to_int(child_text(el, "min")) if child_text(el, "min") is not None else None
        hi = to_int(child_text(el, "max")) if child_text(el, "max") is not None else None
        if lo is not None and hi is not None and lo > hi:
            d.err(f"{f.path}: min {lo} above max {hi}")
        if hi is not None and not fits(hi):
            d.err(f"{f.path}: max {hi} does not fit mask 0x{f.mask:X}")
        fmin, fmax, fstep = (child_text(el, n) for n in ("fMin", "fMax", "fStep"))
        if fstep is not None and float(fstep) <= 0:
            d.err(f"{f.path}: fStep {fstep} is not positive")
        if fmin is not None and fmax is not None and float(fmin) >= float(fmax):
            d.err(f"{f.path}: fMin {fmin} not below fMax {fmax}")
        default = el.get("default")
        if default is None or default in ("true", "false"):
            if default is not None and f.mask != 1:
                d.err(f"{f.path}: Boolean default on a field of mask 0x{f.mask:X}")
            continue
        try:
            v = to_int(default)
        except ValueError:
            if len(default) > 4 or f.mask != 0xFFFFFFFF:
                d.err(f"{f.path}: text default '{default}' needs a 4-character register")
            continue
        if f.mask == 0xFFFFFFFF and f.group == "MFG_Space" and f.el.tag[:3] in ("ASS", "CCD", "DAT", "XXX", "YYY", "ZZZ", "ABC"):
            continue  # identity texts: digits are text here
        if not fits(v):
            d.err(f"{f.path}: default {default} does not fit mask 0x{f.mask:X}")
        if lo is not None and v < lo or hi is not None and v > hi:
            d.err(f"{f.path}: default {default} outside {lo}..{hi}")
        if bitset and v & ~sum(ids):
            d.err(f"{f.path}: default {default} sets bits outside the labelled ones")
        elif f.vals and not bitset and v not in ids:
            d.err(f"{f.path}: default {default} is not one of the val ids")
    for lim in d.root.iter():
        if lim.tag in ("GainLimits", "OffsetLimits"):
            for n in ("min", "max", "fMin", "fMax", "fStep"):
                if child_text(lim, n) is None:
                    d.err(f"{lim.tag}: no {n}")


def check_commands(d):
    owners = {}
    for f in d.fields:
        if len(f.cmd) > CMD_MAX:
            d.err(f"{f.path}: cmd '{f.cmd}' longer than {CMD_MAX} characters")
        if f.cmd != f.cmd.strip() or "  " in f.cmd:
            d.err(f"{f.path}: cmd '{f.cmd}' has stray blanks")
        owners.setdefault(f.cmd, set()).add(f.rel)
    for cmd, rels in owners.items():
        if len(rels) > 1 and SHARED_CMDS.get(cmd) != rels:
            d.err(f"cmd '{cmd}' used by {sorted(rels)}")
    cmds = sorted(owners)
    # The terminal takes the first mnemonic a typed line begins with, so a mnemonic
    # that starts another one makes the longer one unreachable.
    for a in cmds:
        for b in cmds:
            if a != b and b.startswith(a):
                d.err(f"cmd '{a}' is a prefix of '{b}'")


def check_named(d):
    for rel, (addr, mask, shift, cmd) in NAMED.items():
        if d.sdi and rel in STANDARD_ONLY:
            if d.field(rel) is not None:
                d.err(f"{rel}: belongs to the standard document only")
            continue
        f = d.field(rel)
        if f is None:
            d.err(f"{rel}: missing")
            continue
        got = (f.address, f.mask, f.shift, f.cmd)
        if got != (addr, mask, shift, cmd):
            d.err(f"{rel}: (0x{f.address:04X}, 0x{f.mask:X}, {f.shift}, '{f.cmd}'), expected "
                  f"(0x{addr:04X}, 0x{mask:X}, {shift}, '{cmd}')")
        if f.ws:
            d.err(f"{rel}: status, command or identity register marked ws")
    t = d.field("TopLevelRegs/TemperatureStatus")
    if t is not None:
        got = tuple(float(child_text(t.el, n) or "nan") for n in ("fMin", "fMax", "fStep"))
        if got != (0.0, 128.0, 0.25):
            d.err(f"TemperatureStatus: fMin/fMax/fStep {got}, expected (0, 128, 0.25)")


def find(d, context, path):
    base = d.root if not context else d.root.find(context)
    if base is None:
        return None
    return base.find(path)


def check_contract(d):
    entries = CONTRACT + (CONTRACT_SDI if d.sdi else CONTRACT_STANDARD)
    for context, path, kind in entries:
        el = find(d, context, path)
        where = f"{context}/{path}".lstrip("/")
        if el is None:
            d.err(f"{where}: not found")
        elif kind == "param" and not is_param(el):
            d.err(f"{where}: has no address")
        elif kind == "text" and not (el.text or "").strip():
            d.err(f"{where}: empty")
    if d.root.find("VidAmp") is not None:
        d.err("a VidAmp element would change the Domain/LinkGain/LinkOffset defaults")
    for name in ("Analog", "Digital"):
        for el in d.root.iter(name):
            if el.get("id") is None or el.get("count") is None:
                d.err(f"{name}: needs id and count attributes")

    test = d.root.find("PreProcessRegs/Test/TestMode")
    if test is not None:
        vals = test.findall("val")
        if len(vals) != 10 or to_int(vals[-1].get("id")) != 9 or (vals[-1].text or "").strip() != "Superimposed":
            d.err("TestMode: needs ten entries, the last one id 9 \"Superimposed\"")

    areas = d.root.find("PreProcessRegs/Areas")
    if areas is None:
        d.err("PreProcessRegs/Areas: not found")
        return
    count = to_int(areas.get("count"))
    enables = sorted(to_int(e.get("id")) for e in areas.findall("AreasEnable"))
    if count != 8 or enables != list(range(1, count + 1)):
        d.err(f"Areas: count {count} with AreasEnable ids {enables}")
    for axis in ("Horizontal", "Vertical"):
        ids = sorted(to_int(e.get("id")) for e in areas.findall(axis))
        if ids != list(range(1, count + 1)):
            d.err(f"Areas/{axis}: ids {ids}")
        for i in range(1, count + 1):
            for part in ("Size", "Offset"):
                el = areas.find(f"{axis}[@id='{i}']/{part}")
                if el is None or not is_param(el):
                    d.err(f"Areas/{axis}[@id={i}]/{part}: missing")
    if areas.find("Horizontal[@id='1']/Size") is not None and areas.find("Horizontal[@id='1']/Size").get("default") is None:
        d.err("Areas/Horizontal[@id=1]/Size: no default (the loader takes every area's width from it)")


def check_document(d):
    for check in (check_layout, check_parts, check_registers, check_values, check_commands,
                  check_named, check_contract):
        check(d)


# --------------------------------------------------------- standard versus SDI
def removed_in_sdi(rel):
    """Parameters of the standard document that the SDI document leaves out."""
    if rel.startswith("MFG_Space/") and "FAST" in rel:
        return True
    if rel in ("PreProcessRegs/Negative", "PreProcessRegs/KeepFPS", "PreProcessRegs/HorBin",
               "DSP_Regs/H_Mirror"):
        return True
    if rel.startswith("CCD_TimingRegs/"):
        kept = (rel.startswith("CCD_TimingRegs/Exposure/") or rel.startswith("CCD_TimingRegs/StrobeControl/")
                or rel in ("CCD_TimingRegs/FrameTimeEnable", "CCD_TimingRegs/FrameTime",
                           "CCD_TimingRegs/Input_Output/Output/Out1/Active",
                           "CCD_TimingRegs/Input_Output/Output/Out2/Active"))
        return not kept
    return False


def signature(el):
    """Everything that defines an element apart from its children elements."""
    parts = tuple((p, (c.text or "").strip()) for p in PARTS for c in el.findall(p))
    vals = tuple((v.get("id"), (v.text or "").strip()) for v in el.findall("val"))
    text = (el.text or "").strip()
    return dict(attrs=tuple(sorted(el.attrib.items())), parts=parts, vals=vals, text=text)


def compare(std, sdi):
    errs = []
    s_fields = {f.rel: f for f in std.fields}
    i_fields = {f.rel: f for f in sdi.fields}
    for rel in s_fields:
        if removed_in_sdi(rel) and rel in i_fields:
            errs.append(f"{rel}: should be absent from the SDI document")
        if not removed_in_sdi(rel) and rel not in i_fields:
            errs.append(f"{rel}: missing from the SDI document")
    extra = set(i_fields) - set(s_fields)
    if extra != {"SDI_Format_Sel", "Overlay_Reg"}:
        errs.append(f"SDI document adds {sorted(extra)}, expected SDI_Format_Sel and Overlay_Reg")
    if std.root.find("CCD_TimingRegs/Trigger") is None or sdi.root.find("CCD_TimingRegs/Trigger") is not None \
            or sdi.root.find("CCD_TimingRegs/Pulse") is not None:
        errs.append("the Trigger and Pulse groups belong to the standard document only")

    first_area = {"PreProcessRegs/Areas/AreasEnable[@id=1]", "PreProcessRegs/Areas/Horizontal[@id=1]/Size",
                  "PreProcessRegs/Areas/Horizontal[@id=1]/Offset", "PreProcessRegs/Areas/Vertical[@id=1]/Size",
                  "PreProcessRegs/Areas/Vertical[@id=1]/Offset"}
    for path, el in std.elements.items():
        other = sdi.elements.get(path)
        if other is None:
            continue
        a, b = signature(el), signature(other)
        rel = "/".join(path.split("/")[1:])
        if rel in ("PreProcessRegs/DPC", "PreProcessRegs/HPC"):
            f = i_fields[rel]
            if f.mask != 1 or f.vals != [(0, "Off"), (1, "On")]:
                errs.append(f"{rel}: the SDI document takes only Off/On (mask 0x1)")
            a, b = (dict(x, parts=tuple(p for p in x["parts"] if p[0] != "mask"), vals=()) for x in (a, b))
        if rel in first_area:
            if s_fields[rel].ws is not True or i_fields[rel].ws is not False:
                errs.append(f"{rel}: ws must be true in the standard and false in the SDI document")
            a, b = (dict(x, parts=tuple(p for p in x["parts"] if p[0] != "ws")) for x in (a, b))
        if rel in ("CCD_TimingRegs/StrobeControl/Pos1Enable", "CCD_TimingRegs/StrobeControl/Pos2Enable"):
            want = "ssp_en1" if rel.endswith("1Enable") else "ssp_en2"
            if i_fields[rel].cmd != want or s_fields[rel].cmd == want:
                errs.append(f"{rel}: the SDI document uses '{want}', the standard one another mnemonic")
            a, b = (dict(x, parts=tuple(p for p in x["parts"] if p[0] != "cmd")) for x in (a, b))
        if a != b:
            errs.append(f"{rel or 'Camera'}: differs between the documents")

    sel = i_fields.get("SDI_Format_Sel")
    labels = ["23.98p", "24p", "25p", "29.97p", "30p", "50i", "59.94i", "60i"]
    if sel is None or [t for _, t in sel.vals] != labels or [i for i, _ in sel.vals] != list(range(8)):
        errs.append(f"SDI_Format_Sel: needs ids 0-7 labelled {labels}")
    ovl = i_fields.get("Overlay_Reg")
    bits = [(1, "YHist"), (2, "RGBHist"), (4, "FrameNum"), (8, "FieldMark"), (16, "SMPTE Color Bars")]
    if ovl is None or ovl.vals != bits or ovl.ws:
        errs.append("Overlay_Reg: needs the five overlay bits and ws false")
    return errs


# -------------------------------------------------------------------------- main
def load(path):
    try:
        return Doc(path), None
    except ET.ParseError as e:
        return None, f"not well-formed: {e}"
    except (ValueError, TypeError) as e:
        return None, f"unreadable number: {e}"


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    files = argv[1:] or [os.path.join(here, "CamDef170.xml"), os.path.join(here, "CamDef171.xml")]
    failed = False
    docs = []
    for path in files:
        d, problem = load(path)
        if d is None:
            print(f"{path}: {problem}")
            failed = True
            continue
        try:
            check_document(d)
        except ValueError as e:
            d.err(f"unreadable number: {e}")
        docs.append(d)
        for e in d.errors:
            print(f"{path}: {e}")
        failed |= bool(d.errors)
        print(f"{path}: {len(d.fields)} registers, {'problems' if d.errors else 'ok'}")
    if not argv[1:] and len(docs) == 2:
        errs = compare(*docs)
        for e in errs:
            print(f"standard vs SDI: {e}")
        print(f"standard vs SDI: {'problems' if errs else 'ok'}")
        failed |= bool(errs)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
