"""The printer's conditions as one value."""

from __future__ import annotations

from dataclasses import dataclass
from typing import List, Optional


def _condition(value: int) -> Optional[bool]:
    return None if value < 0 else bool(value)


@dataclass(frozen=True)
class PrinterStatus:
    """Every condition the printer's four status replies (DLE EOT 1 to 4) carry.

    Each condition is True or False, or None when the reply that carries it did not come.
    """

    answered: int
    """How many of the four status requests were answered (0 to 4)."""
    replies: bytes
    """The four reply bytes, 0 where none came."""
    online: Optional[bool]
    cover_open: Optional[bool]
    feed_button: Optional[bool]
    """Paper is being fed with the feed button."""
    paper_end: Optional[bool]
    paper_near_end: Optional[bool]
    cutter_error: Optional[bool]
    recoverable_error: Optional[bool]
    """An error the printer recovers from by itself."""
    unrecoverable_error: Optional[bool]
    drawer_sensor: Optional[bool]
    """The level of the cash drawer connector's sensor pin."""

    @property
    def problems(self) -> List[str]:
        """What keeps the printer from printing, in words; empty when it can print."""
        found = []
        if self.answered < 4:
            found.append(f"only {self.answered} of 4 status replies came")
        if self.online is False:
            found.append("offline")
        for name in ("cover_open", "paper_end", "cutter_error", "recoverable_error",
                     "unrecoverable_error"):
            if getattr(self, name):
                found.append(name.replace("_", " "))
        return found

    @property
    def ready(self) -> bool:
        """True when every reply came, the printer is online and nothing stops it printing."""
        return not self.problems


def status_from_state(state: "object") -> PrinterStatus:
    """Turns the SDK's OrvelPrinterState into a PrinterStatus."""
    s = state  # an OrvelPrinterState (see _library)
    return PrinterStatus(
        answered=s.answered,
        replies=bytes(s.reply),
        online=_condition(s.online),
        cover_open=_condition(s.coverOpen),
        feed_button=_condition(s.feedButton),
        paper_end=_condition(s.paperEnd),
        paper_near_end=_condition(s.paperNearEnd),
        cutter_error=_condition(s.cutterError),
        recoverable_error=_condition(s.recoverableError),
        unrecoverable_error=_condition(s.unrecoverableError),
        drawer_sensor=_condition(s.drawerSensor),
    )
