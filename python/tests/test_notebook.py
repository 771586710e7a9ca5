# SPDX-License-Identifier: GPL-3.0-or-later
"""docs/study.ipynb, the design study of docs/studies.md, is kept with its outputs
cleared and runs as it stands: executed here with nbclient on a kernel of this
interpreter, every cell without error, its two figures drawn."""
import pathlib

import nbclient
import nbformat

import zantroc

NOTEBOOK = pathlib.Path(__file__).resolve().parents[2] / "docs" / "study.ipynb"


def test_the_notebook_is_kept_without_outputs():
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    nbformat.validate(notebook)
    code = [cell for cell in notebook.cells if cell.cell_type == "code"]
    assert code
    for cell in code:
        assert cell.outputs == [] and cell.execution_count is None, cell.source[:60]


def test_the_notebook_runs(tmp_path, monkeypatch):
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    # The kernel inherits this environment (PYTHONPATH names the built
    # package); its figures go to the notebook whatever backend is set here.
    monkeypatch.setenv("MPLBACKEND", "module://matplotlib_inline.backend_inline")
    client = nbclient.NotebookClient(notebook, timeout=280, kernel_name="python3",
                                     resources={"metadata": {"path": str(tmp_path)}})
    client.execute()  # raises CellExecutionError, with the cell and its traceback, on any error
    outputs = [o for cell in notebook.cells if cell.cell_type == "code" for o in cell.outputs]
    text = "".join(o.get("text", "") for o in outputs if o.output_type == "stream")
    assert f"zantroc {zantroc.__version__}\n" in text
    assert "Final best solution" in text
    figures = [o for o in outputs if "data" in o and "image/png" in o.data]
    assert len(figures) == 2
